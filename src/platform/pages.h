// Whole pages taken straight from the system and handed back on release, for large
// blocks whose memory should not stay with the general heap once freed.
#pragma once

#include <cstddef>

namespace vxo::platform {

// `bytes` of zeroed, readable and writable memory, or null when the system refuses.
void* MapPages(size_t bytes);
// Returns a block from MapPages; `bytes` as asked for.
void UnmapPages(void* p, size_t bytes);
// The size of a page: MapPages blocks start at a multiple of it.
size_t PageSize();
// Hands the pages of [p, p + bytes) of a MapPages block back to the system while the
// block lives on: `p` and `bytes` are multiples of PageSize(), and the range must not be
// read or written again (it no longer counts towards the process's resident memory).
void ReleasePages(void* p, size_t bytes);

}  // namespace vxo::platform
