#include "platform/pages.h"

#include <windows.h>

namespace vxo::platform {

void* MapPages(size_t bytes) { return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

void UnmapPages(void* p, size_t) { ::VirtualFree(p, 0, MEM_RELEASE); }

size_t PageSize() {
  static const size_t size = [] {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return static_cast<size_t>(info.dwPageSize);
  }();
  return size;
}

// Decommitted: out of the working set and the commit charge; the release of the whole
// block later frees its address space.
void ReleasePages(void* p, size_t bytes) {
  if (bytes != 0) ::VirtualFree(p, bytes, MEM_DECOMMIT);
}

}  // namespace vxo::platform
