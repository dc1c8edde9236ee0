#include "ui/gfx/canvas.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "ui/gfx/scale_axis.h"

namespace vxo::ui::gfx {
namespace {

static_assert(sizeof(Color) == 4, "a colour is stored as the 4 bytes of a pixel");

// Source-over on premultiplied 8-bit channels, computed in 16-bit units (a byte v is
// v × 0x101) and truncated back to 8 bits, per channel R, G, B and A:
//
//   sa16 = sa × 0x101                       (source alpha in 16 bits)
//   a    = (0xffff − sa16) × 0x101          (what is left of the destination, scaled)
//   dst  = (dst × a / 0xffff + src × 0x101) >> 8
//
// that is dst = (src×0x101 + dst×0x101×(0xffff − sa×0x101)/0xffff) >> 8, in unsigned
// 32-bit integers with truncating division (dst × a stays below 2^32). An opaque source
// gives the source exactly; a fully transparent (all-zero) one leaves the destination.
inline uint32_t remainder16(uint32_t sa) { return (0xffff - sa * 0x101) * 0x101; }
inline uint8_t over(uint32_t d, uint32_t s, uint32_t a) { return static_cast<uint8_t>((d * a / 0xffff + s * 0x101) >> 8); }

// One row of `n` pixels of `s` over `d`. No shortcuts for opaque or empty pixels: the
// formula already gives their results, and without branches the loop vectorises.
void overRow(uint8_t* d, const uint8_t* s, int n) {
  for (int i = 0; i < n * 4; i += 4) {
    const uint32_t a = remainder16(s[i + 3]);
    d[i + 0] = over(d[i + 0], s[i + 0], a);
    d[i + 1] = over(d[i + 1], s[i + 1], a);
    d[i + 2] = over(d[i + 2], s[i + 2], a);
    d[i + 3] = over(d[i + 3], s[i + 3], a);
  }
}

uint8_t* pixAt(RGBA& img, Point p) { return img.Pix.data() + img.PixOffset(p.X, p.Y); }
const uint8_t* pixAt(const RGBA& img, Point p) { return img.Pix.data() + img.PixOffset(p.X, p.Y); }

// Composites the part of `src` that lands inside `dr` (canvas coordinates, already
// clipped) with the source's minimum corner at `at`.
void drawOver(RGBA& dst, const RGBA& src, Point at, const Rect& dr) {
  const Point sp = src.Bounds.Min + (dr.Min - at);
  for (int y = 0; y < dr.Dy(); ++y) {
    uint8_t* d = pixAt(dst, {dr.Min.X, dr.Min.Y + y});
    const uint8_t* s = pixAt(src, {sp.X, sp.Y + y});
    // A fully opaque source row (the usual background art) simply replaces the pixels;
    // finding out reads a quarter of its bytes.
    uint8_t all = 0xff;
    for (int i = 0; i < dr.Dx(); ++i) all &= s[i * 4 + 3];
    if (all == 0xff) {
      std::memmove(d, s, static_cast<size_t>(dr.Dx()) * 4);
    } else {
      overRow(d, s, dr.Dx());
    }
  }
}

}  // namespace

Canvas::Canvas() = default;
Canvas::Canvas(RGBA img) : img_(std::move(img)) {}
Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;
Canvas::~Canvas() = default;

Canvas NewCanvas(int width, int height) {
  if (width < 0 || height < 0) return Canvas();
  return Canvas(RGBA::New(Rect::XYWH(0, 0, width, height)));
}

void Canvas::Clear() { std::fill(img_.Pix.begin(), img_.Pix.end(), uint8_t{0}); }

void Canvas::DrawImage(const RGBA& src, int x, int y) { DrawImageClipped(src, x, y, img_.Bounds); }

void Canvas::DrawImageCentered(const RGBA& src, const Rect& r) {
  DrawImage(src, r.Min.X + (r.Dx() - src.Width()) / 2, r.Min.Y + (r.Dy() - src.Height()) / 2);
}

void Canvas::DrawImageClipped(const RGBA& src, int x, int y, const Rect& clip) {
  const Rect dr = Rect::XYWH(x, y, src.Width(), src.Height()).Intersect(clip).Intersect(img_.Bounds);
  if (dr.Empty()) return;
  if (&src == &img_) {
    // Drawing a canvas onto itself reads every source pixel before it is overwritten.
    const RGBA copy = src;
    drawOver(img_, copy, {x, y}, dr);
    return;
  }
  drawOver(img_, src, {x, y}, dr);
}

void Canvas::DrawImageOverOpaque(const RGBA& src, int x, int y, const Rect& clip, uint8_t alpha) {
  const Rect dr = Rect::XYWH(x, y, src.Width(), src.Height()).Intersect(clip).Intersect(img_.Bounds);
  if (dr.Empty() || alpha == 0) return;
  if (&src == &img_) {
    const RGBA copy = src;
    DrawImageOverOpaque(copy, x, y, clip, alpha);
    return;
  }
  const Point sp = src.Bounds.Min + (dr.Min - Point{x, y});
  for (int row = 0; row < dr.Dy(); ++row) {
    uint8_t* d = pixAt(img_, {dr.Min.X, dr.Min.Y + row});
    const uint8_t* p = pixAt(src, {sp.X, sp.Y + row});
    for (int i = 0; i < dr.Dx(); ++i, d += 4, p += 4) {
      const int m = d[3];
      if (m == 0) continue;  // nothing is drawn over transparency
      const int o = alpha * m / 255;
      const int r = p[3] * o / 255;
      if (r == 0) continue;
      for (int c = 0; c < 3; ++c) {
        const int t = p[c] * o / 255 + (255 - r) * d[c] / 255;
        d[c] = static_cast<uint8_t>(std::min(m, t));  // stays premultiplied
      }
    }
  }
}

void Canvas::TintOverOpaque(const Rect& r, Color c, uint8_t amount) {
  const Rect dr = r.Intersect(img_.Bounds);
  if (dr.Empty() || amount == 0) return;
  const int col[3] = {c.R, c.G, c.B};
  // Opaque pixels, the common case, go through one table per channel.
  std::array<std::array<uint8_t, 256>, 3> table;
  for (int ch = 0; ch < 3; ++ch) {
    for (int k = 0; k < 256; ++k) table[ch][k] = static_cast<uint8_t>(k + (col[ch] - k) * amount / 255);
  }
  for (int row = 0; row < dr.Dy(); ++row) {
    uint8_t* d = pixAt(img_, {dr.Min.X, dr.Min.Y + row});
    for (int i = 0; i < dr.Dx(); ++i, d += 4) {
      const int a = d[3];
      if (a == 0xff) {
        d[0] = table[0][d[0]];
        d[1] = table[1][d[1]];
        d[2] = table[2][d[2]];
      } else if (a != 0) {
        for (int ch = 0; ch < 3; ++ch) {
          const int p = d[ch];
          d[ch] = static_cast<uint8_t>(p + (a * col[ch] / 255 - p) * amount / 255);
        }
      }
    }
  }
}

void Canvas::FillRect(const Rect& r, Color c) {
  const Rect dr = r.Intersect(img_.Bounds);
  if (dr.Empty() || c == Color{}) return;  // transparent black leaves every pixel as it is
  const size_t n = static_cast<size_t>(dr.Dx());
  if (c.A == 0xff) {
    // An opaque colour replaces the pixels (the composite gives exactly the colour).
    for (int row = 0; row < dr.Dy(); ++row) {
      uint8_t* d = pixAt(img_, {dr.Min.X, dr.Min.Y + row});
      for (size_t i = 0; i < n; ++i) std::memcpy(d + i * 4, &c, 4);
    }
    return;
  }
  const uint32_t a = remainder16(c.A);
  const uint32_t s[4] = {c.R, c.G, c.B, c.A};
  for (int row = 0; row < dr.Dy(); ++row) {
    uint8_t* d = pixAt(img_, {dr.Min.X, dr.Min.Y + row});
    for (size_t i = 0; i < n * 4; i += 4) {
      for (size_t ch = 0; ch < 4; ++ch) d[i + ch] = over(d[i + ch], s[ch], a);
    }
  }
}

void Canvas::StrokeRect(const Rect& r, Color c) {
  if (r.Empty()) return;
  FillRect({r.Min, {r.Max.X, r.Min.Y + 1}}, c);
  FillRect({{r.Min.X, r.Max.Y - 1}, r.Max}, c);
  FillRect({r.Min, {r.Min.X + 1, r.Max.Y}}, c);
  FillRect({{r.Max.X - 1, r.Min.Y}, r.Max}, c);
}

void Canvas::ScaleTo(RGBA& dst) {
  if (dst.Width() == img_.Width() && dst.Height() == img_.Height()) {
    const size_t n = std::min(dst.Pix.size(), img_.Pix.size());
    if (n > 0 && &dst != &img_) std::memcpy(dst.Pix.data(), img_.Pix.data(), n);
    return;
  }
  if (img_.Bounds.Empty() || dst.Bounds.Empty()) return;
  const Point dsize{dst.Width(), dst.Height()}, ssize{img_.Width(), img_.Height()};
  if (!scaler_ || scaler_->dst != dsize || scaler_->src != ssize) {
    scaler_ = std::make_unique<RegionScaler>(newRegionScaler(dsize, ssize));
    ++scalerBuilds_;
  }
  scaler_->scale(dst, img_, {{0, 0}, dsize});
}

}  // namespace vxo::ui::gfx
