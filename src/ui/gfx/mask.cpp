#include "ui/gfx/mask.h"

namespace vxo::ui::gfx {
namespace {

// x / 255 rounded to the nearest, for x up to 255 × 255.
inline uint32_t div255(uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

}  // namespace

void DrawMask(RGBA& dst, int x, int y, const Mask& mask, Color c) {
  if (c.A == 0 || mask.Pix == nullptr) return;
  Rect area = Rect::XYWH(x, y, mask.Width, mask.Height).Intersect(dst.Bounds);
  if (area.Empty()) return;
  for (int py = area.Min.Y; py < area.Max.Y; ++py) {
    const uint8_t* m = mask.Pix + static_cast<size_t>(py - y) * static_cast<size_t>(mask.Stride) + (area.Min.X - x);
    uint8_t* d = &dst.Pix[dst.PixOffset(area.Min.X, py)];
    for (int px = area.Min.X; px < area.Max.X; ++px, ++m, d += 4) {
      uint32_t k = *m;
      if (k == 0) continue;
      // The colour scaled by the coverage stays premultiplied (each channel ≤ alpha,
      // and rounding is monotonic), so the sum never passes the result's alpha.
      uint32_t sa = div255(c.A * k);
      uint32_t keep = 255 - sa;
      d[0] = static_cast<uint8_t>(div255(c.R * k) + div255(d[0] * keep));
      d[1] = static_cast<uint8_t>(div255(c.G * k) + div255(d[1] * keep));
      d[2] = static_cast<uint8_t>(div255(c.B * k) + div255(d[2] * keep));
      d[3] = static_cast<uint8_t>(sa + div255(d[3] * keep));
    }
  }
}

}  // namespace vxo::ui::gfx
