#include "platform/pages.h"

#include <windows.h>

namespace vxo::platform {

void* MapPages(size_t bytes) { return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

void UnmapPages(void* p, size_t) { ::VirtualFree(p, 0, MEM_RELEASE); }

}  // namespace vxo::platform
