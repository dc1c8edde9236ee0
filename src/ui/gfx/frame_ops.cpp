// Change detection between frames and the mixing of effects into a frame.
#include <algorithm>
#include <cstring>

#include "ui/gfx/composer_parts.h"

namespace vxo::ui::gfx {
namespace {

constexpr size_t kChunk = 64;

const uint8_t* row(const RGBA& img, int y) { return img.Pix.data() + static_cast<size_t>(y) * static_cast<size_t>(img.Stride); }

// The first byte in [from, to) that differs, or `to`: 64-byte blocks first, then bytes.
size_t firstDiff(const uint8_t* a, const uint8_t* b, size_t from, size_t to) {
  while (from + kChunk <= to && std::memcmp(a + from, b + from, kChunk) == 0) from += kChunk;
  while (from < to && a[from] == b[from]) ++from;
  return from;
}

// One past the last byte in [from, to) that differs, or `from`.
size_t lastDiff(const uint8_t* a, const uint8_t* b, size_t from, size_t to) {
  while (to >= from + kChunk && std::memcmp(a + to - kChunk, b + to - kChunk, kChunk) == 0) to -= kChunk;
  while (to > from && a[to - 1] == b[to - 1]) --to;
  return to;
}

}  // namespace

// The bounding box of all differing pixels, in the coordinates of `a`; empty when the images
// match. Sizes are read from `a` alone, so `b` must have the same width and height.
Rect changedRect(const RGBA& a, const RGBA& b) {
  const size_t n = static_cast<size_t>(a.Width()) * 4;
  // These start values make the first differing row scan its full width from both sides.
  int top = -1, bottom = 0, left = a.Width(), right = 0;
  for (int y = 0; y < a.Height(); ++y) {
    const uint8_t *ra = row(a, y), *rb = row(b, y);
    if (std::memcmp(ra, rb, n) == 0) continue;
    if (top < 0) top = y;
    bottom = y + 1;
    // Only where an edge can still move outwards.
    size_t limit = static_cast<size_t>(left) * 4;
    // Byte positions become whole pixels. If only byte 13 differs in a 10-pixel row, f is 13 and
    // left becomes 3, while l is 14 and right becomes 4. Later rows then compare only bytes 0 to
    // 11 and 16 to 39.
    if (size_t f = firstDiff(ra, rb, 0, limit); f < limit) left = static_cast<int>(f / 4);
    size_t start = static_cast<size_t>(right) * 4;
    if (size_t l = lastDiff(ra, rb, start, n); l > start) right = static_cast<int>((l - 1) / 4 + 1);
  }
  if (top < 0) return {};
  return Rect{{left, top}, {right, bottom}}.Add(a.Bounds.Min);
}

// Like changedRect, but a pixel counts only when its alpha byte differs; colour-only changes leave
// the result empty.
Rect alphaChangedRect(const RGBA& a, const RGBA& b) {
  const size_t n = static_cast<size_t>(a.Width()) * 4;
  Rect out;
  for (int y = 0; y < a.Height(); ++y) {
    const uint8_t *ra = row(a, y), *rb = row(b, y);
    if (std::memcmp(ra, rb, n) == 0) continue;
    for (int x = 0; x < a.Width(); ++x) {
      if (ra[x * 4 + 3] != rb[x * 4 + 3]) out = out.Union(Rect::XYWH(x, y, 1, 1));
    }
  }
  return out.Add(a.Bounds.Min);
}

void copyRect(RGBA& dst, const RGBA& src, const Rect& r) {
  // Clipping to both images keeps the row copies inside both buffers, which may have different
  // origins and strides.
  Rect c = r.Intersect(src.Bounds).Intersect(dst.Bounds);
  if (c.Empty()) return;
  for (int y = c.Min.Y; y < c.Max.Y; ++y) {
    std::memcpy(&dst.Pix[dst.PixOffset(c.Min.X, y)], &src.Pix[src.PixOffset(c.Min.X, y)], static_cast<size_t>(c.Dx()) * 4);
  }
}

// Marks the 64-byte chunks (16 pixels) where both images agree and keep is 255 throughout. `from`
// and `to` count chunks, and `plain` must already have room for them; a call writes only its own
// range of it.
void plainChunks(const RGBA& fullScaled, const RGBA& lowerScaled, const std::vector<uint8_t>& keep,
                 std::vector<uint8_t>& plain, size_t from, size_t to) {
  const size_t len = fullScaled.Pix.size();
  for (size_t c = from; c < to; ++c) {
    size_t a = c * kChunk, b = std::min(a + kChunk, len);
    bool p = std::memcmp(fullScaled.Pix.data() + a, lowerScaled.Pix.data() + a, b - a) == 0;
    for (size_t px = a / 4; p && px < b / 4; ++px) p = keep[px] == 255;
    plain[c] = p;
  }
}

// Adds to dst what the effects changed, (work − lower) scaled by keep / 255, and leaves dst's
// alpha as it is. All three images need the same size and layout, since one byte offset serves
// them all.
void addEffects(RGBA& dst, const RGBA& work, const RGBA& lower, const std::vector<uint8_t>& keep,
                const std::vector<uint8_t>& plain) {
  const size_t len = dst.Pix.size();
  uint8_t* d = dst.Pix.data();
  const uint8_t *w = work.Pix.data(), *l = lower.Pix.data();
  for (size_t a = 0, c = 0; a < len; a += kChunk, ++c) {
    size_t b = std::min(a + kChunk, len);
    if (std::memcmp(w + a, l + a, b - a) == 0) continue;  // the effects did not touch it
    // With dst holding the image plainChunks compared as fullScaled, d equals l here and keep is
    // 255, so d + (w − l) is simply w.
    if (plain[c]) {
      std::memcpy(d + a, w + a, b - a);
      continue;
    }
    for (size_t p = a; p < b; p += 4) {
      if (w[p] == l[p] && w[p + 1] == l[p + 1] && w[p + 2] == l[p + 2]) continue;
      int e = keep[p / 4];
      if (e == 0) continue;
      int alpha = d[p + 3];
      for (size_t ch = 0; ch < 3; ++ch) {
        int diff = w[p + ch] - l[p + ch];
        // With e = 128, a difference of 50 and d = 100, this gives 6400 / 255 = 25, so 125. The
        // difference may be negative, which darkens the pixel.
        int v = e == 255 ? d[p + ch] + diff : e * diff / 255 + d[p + ch];
        // The upper bound is the pixel's alpha, not 255, because a premultiplied channel must not
        // exceed it.
        d[p + ch] = static_cast<uint8_t>(std::clamp(v, 0, alpha));
      }
    }
  }
}

}  // namespace vxo::ui::gfx
