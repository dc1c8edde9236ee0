/*
 * Allocates small pixel blocks with operator new and blocks from 1 MB up on 2 MB boundaries,
 * rounded up to whole huge pages.
 */
#include "ui/gfx/pixel_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace vxo::ui::gfx {

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kHugeFrom = size_t{1} << 20;
size_t wholePages(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
}  // namespace

void* AllocatePixels(size_t bytes) {
  if (bytes < kHugeFrom) return ::operator new(bytes);
  void* p = nullptr;
  if (posix_memalign(&p, kHugePage, wholePages(bytes)) != 0) throw std::bad_alloc();
  // Advice only: without transparent huge pages the block stays ordinary memory.
  (void)madvise(p, wholePages(bytes), MADV_HUGEPAGE);
  return p;
}

// `bytes` must be the size given to AllocatePixels, since it alone decides which release matches
// the block.
void FreePixels(void* p, size_t bytes) {
  if (bytes < kHugeFrom) {
    ::operator delete(p);
  } else {
    std::free(p);
  }
}

}  // namespace vxo::ui::gfx
