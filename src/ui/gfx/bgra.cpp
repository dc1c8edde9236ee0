#include "ui/gfx/bgra.h"

#include <cstring>

namespace vxo::ui::gfx {

void ToBGRA(const RGBA& src, uint8_t* dst, const Rect& area) {
  const Rect r = area.Intersect(src.Bounds);
  if (r.Empty()) return;
  const size_t rowBytes = static_cast<size_t>(src.Width()) * 4;
  const size_t first = static_cast<size_t>(r.Min.X - src.Bounds.Min.X) * 4;
  const int w = r.Dx();
  for (int y = r.Min.Y; y < r.Max.Y; ++y) {
    const uint8_t* in = src.Pix.data() + src.PixOffset(r.Min.X, y);
    uint8_t* out = dst + static_cast<size_t>(y - src.Bounds.Min.Y) * rowBytes + first;
    // Whole pixels as 32-bit words (little-endian: R in the low byte); the compiler
    // turns the loop into byte shuffles.
    for (int x = 0; x < w; ++x) {
      uint32_t p;
      std::memcpy(&p, in + x * 4, 4);
      p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
      std::memcpy(out + x * 4, &p, 4);
    }
  }
}

}  // namespace vxo::ui::gfx
