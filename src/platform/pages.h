// Whole pages taken straight from the system and handed back on release, for large
// blocks whose memory should not stay with the general heap once freed.
#pragma once

#include <cstddef>

namespace vxo::platform {

// `bytes` of zeroed, readable and writable memory, or null when the system refuses.
void* MapPages(size_t bytes);
// Returns a block from MapPages; `bytes` as asked for.
void UnmapPages(void* p, size_t bytes);

}  // namespace vxo::platform
