// Internal to the update engine: the memory of the stream decoders (xz, zstd). A
// decoder's window or dictionary (up to the size its stream declares, 8 MiB and more
// for the usual settings) is its one large allocation. Taking every large block
// straight from the system and handing it back on release keeps a run's resident
// memory to the windows of the decoders alive at that moment: the general heap would
// keep freed windows mapped and raise its own threshold for direct mappings. Only the
// touched pages of a window become resident, so a small file costs little even with a
// large window.
#pragma once

#include <cstddef>

namespace vxo::updater {

// `bytes` for a decoder, or null when the system refuses.
void* AllocDecoderBlock(size_t bytes);
// Returns a block of AllocDecoderBlock (null: nothing).
void FreeDecoderBlock(void* block);

}  // namespace vxo::updater
