#include "ui/gfx/bgra.h"

#include <cstring>

namespace vxo::ui::gfx {

void ToBGRA(const RGBA& src, uint8_t* dst) {
  const int w = src.Width(), h = src.Height();
  if (w <= 0 || h <= 0) return;
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = src.Pix.data() + static_cast<size_t>(y) * static_cast<size_t>(src.Stride);
    uint8_t* out = dst + static_cast<size_t>(y) * rowBytes;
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
