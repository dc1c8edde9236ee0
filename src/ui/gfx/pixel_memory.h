// Memory for pixels. A frame of the window is megabytes written all at once; in 4 KB
// pages its first use pays one page fault per page, which on some machines costs more
// than drawing it (bench_page_faults shows the price). Blocks of 1 MB and more therefore
// ask for huge pages, where the system offers them, rounded up to whole 2 MB pages: a
// window-sized layer of 800x600 (1.9 MB, of which the composer holds five) takes one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vxo::ui::gfx {

void* AllocatePixels(size_t bytes);
void FreePixels(void* p, size_t bytes);

template <class T>
struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(AllocatePixels(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { FreePixels(p, n * sizeof(T)); }
  friend bool operator==(const PixelAllocator&, const PixelAllocator&) { return true; }
};

// The bytes of an image.
using PixelBuffer = std::vector<uint8_t, PixelAllocator<uint8_t>>;

}  // namespace vxo::ui::gfx
