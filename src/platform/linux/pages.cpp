#include "platform/pages.h"

#include <sys/mman.h>
#include <unistd.h>

namespace vxo::platform {

void* MapPages(size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void UnmapPages(void* p, size_t bytes) { ::munmap(p, bytes); }

size_t PageSize() {
  static const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

void ReleasePages(void* p, size_t bytes) {
  if (bytes != 0) ::madvise(p, bytes, MADV_DONTNEED);
}

}  // namespace vxo::platform
