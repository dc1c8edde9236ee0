/*
 * Combines, blurs and erodes coverage masks, composites colour through them and turns the finished
 * layer into 8-bit pixels. A shape first becomes a Mask; the Layer's fills then hand each covered
 * pixel to blend, which converts a straight-alpha Col to the premultiplied form the Layer stores.
 * Mask operations that return a reference change the mask itself, while Shifted, Blurred and
 * InnerEdge leave it alone and return a new one. Values stay in floating point until ToRGBA, where
 * rounding and grain come in, so that step belongs last.
 */
#include "raster.h"

namespace vxo::artgen {

// Alpha is mixed separately from the colour and t isn't clamped. To fade something out, mix toward
// the same colour with alpha 0, or its hue shifts on the way.
Col Mix(Col x, Col y, float t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// The corners may come in any order, and a line without height still gets a box: y 52 to 52 with
// pad 2 gives rows 50 to 53.
gfx::Rect Around(float x0, float y0, float x1, float y1, float pad) {
  const auto lo = [pad](float v) { return static_cast<int>(std::floor(v - pad)); };
  const auto hi = [pad](float v) { return static_cast<int>(std::ceil(v + pad)); };
  return {{lo(std::min(x0, x1)), lo(std::min(y0, y1))}, {hi(std::max(x0, x1)), hi(std::max(y0, y1))}};
}

float Hash(int x, int y, int seed) {
  // Unsigned arithmetic makes the overflow wrap in a defined way, also for negative inputs.
  uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^
               static_cast<uint32_t>(seed) * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  // 24 bits fit a float exactly, so the result stays below 1.
  return static_cast<float>(h & 0xffffff) / static_cast<float>(0x1000000);
}

Mask& Mask::Union(const Mask& o) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) v_[idx(x, y)] = std::max(v_[idx(x, y)], o.At(x, y));
  return *this;
}

Mask& Mask::Subtract(const Mask& o) {
  // Takes the minimum with the inverse, not a product: 0.8 minus a shape of coverage 0.5 leaves
  // 0.5.
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) v_[idx(x, y)] = std::min(v_[idx(x, y)], 1.f - o.At(x, y));
  return *this;
}

Mask& Mask::Intersect(const Mask& o) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) v_[idx(x, y)] = std::min(v_[idx(x, y)], o.At(x, y));
  return *this;
}

Mask& Mask::Scale(float k) {
  for (float& v : v_) v = std::clamp(v * k, 0.f, 1.f);
  return *this;
}

Mask Mask::Shifted(int dx, int dy) const {
  Mask out(w_, h_);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) out.v_[idx(x, y)] = At(x - dx, y - dy);
  return out;
}

namespace {

// One box pass of half-width r along rows (step 1) or columns (step w), in place.
void boxPass(std::vector<float>& v, int w, int h, int r, bool rows) {
  const int n = rows ? w : h, lines = rows ? h : w;
  // The pass writes in place, so the window has to read the old values from this copy.
  std::vector<float> line(static_cast<size_t>(n));
  for (int l = 0; l < lines; ++l) {
    const auto at = [&](int i) -> float& {
      return rows ? v[static_cast<size_t>(l) * static_cast<size_t>(w) + static_cast<size_t>(i)]
                  : v[static_cast<size_t>(i) * static_cast<size_t>(w) + static_cast<size_t>(l)];
    };
    for (int i = 0; i < n; ++i) line[static_cast<size_t>(i)] = at(i);
    // Outside the mask counts as empty, so a blurred shape fades at the borders too.
    float sum = 0;
    for (int i = -r; i <= r; ++i)
      if (i >= 0 && i < n) sum += line[static_cast<size_t>(i)];
    for (int i = 0; i < n; ++i) {
      // The divisor stays 2r + 1 near the borders too, where fewer values are summed; that makes
      // the edge fade.
      at(i) = sum / static_cast<float>(2 * r + 1);
      // Slides the window by one: for r = 2 at i = 5, value 3 leaves and value 8 enters.
      const int out = i - r, in = i + r + 1;
      if (out >= 0 && out < n) sum -= line[static_cast<size_t>(out)];
      if (in >= 0 && in < n) sum += line[static_cast<size_t>(in)];
    }
  }
}

}  // namespace

Mask Mask::Blurred(float radius) const {
  Mask out = *this;
  // Three box passes of width 2r+1 have about the spread of a Gaussian of σ ≈ radius.
  const int r = std::max(1, static_cast<int>(std::lround(radius * 0.8f)));
  for (int pass = 0; pass < 3; ++pass) {
    boxPass(out.v_, w_, h_, r, true);
    boxPass(out.v_, w_, h_, r, false);
  }
  return out;
}

Mask Mask::InnerEdge(float width) const {
  // Where the shape's coverage drops within `width` pixels: the shape minus its erosion,
  // the erosion taken as a shifted minimum in the eight directions.
  Mask eroded = *this;
  const int k = std::max(1, static_cast<int>(std::lround(width)));
  for (int dy = -k; dy <= k; ++dy)
    for (int dx = -k; dx <= k; ++dx) {
      // Only offsets within a disc count; for k = 1 that is the pixel and its four direct
      // neighbours. At reads 0 outside the mask, so a shape touching the border gets an edge there
      // as well.
      if (dx * dx + dy * dy > k * k) continue;
      for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) eroded.v_[idx(x, y)] = std::min(eroded.v_[idx(x, y)], At(x + dx, y + dy));
    }
  Mask out = *this;
  return out.Subtract(eroded);
}

void Layer::blend(int x, int y, Col c, float coverage) {
  const float a = std::clamp(c.a * coverage, 0.f, 1.f);
  if (a <= 0) return;
  float* p = &p_[idx(x, y)];
  const float keep = 1 - a;
  // Colour is multiplied by alpha here, once; p already holds premultiplied values and is only
  // scaled by what shows through.
  p[0] = c.r * a + p[0] * keep;
  p[1] = c.g * a + p[1] * keep;
  p[2] = c.b * a + p[2] * keep;
  p[3] = a + p[3] * keep;
}

Layer& Layer::Over(const Layer& src, int dx, int dy, float opacity) {
  for (int y = 0; y < src.h_; ++y)
    for (int x = 0; x < src.w_; ++x) {
      const int tx = x + dx, ty = y + dy;
      if (tx < 0 || ty < 0 || tx >= w_ || ty >= h_) continue;
      const float* s = &src.p_[src.idx(x, y)];
      float* d = &p_[idx(tx, ty)];
      // The source is premultiplied already, so opacity is the only factor: alpha 0.8 at opacity
      // 0.5 keeps 0.6 of what lies below.
      const float keep = 1 - s[3] * opacity;
      for (int c = 0; c < 4; ++c) d[c] = s[c] * opacity + d[c] * keep;
    }
  return *this;
}

Layer& Layer::ClipTo(const Mask& m) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      const float k = m.At(x, y);
      // All four channels shrink together, which keeps the pixel premultiplied.
      for (int c = 0; c < 4; ++c) p_[idx(x, y) + static_cast<size_t>(c)] *= k;
    }
  return *this;
}

Layer Layer::Switched(float amount, float dim, float fade) const {
  Layer out = *this;
  for (size_t i = 0; i < out.p_.size(); i += 4) {
    float* p = &out.p_[i];
    // Premultiplied channels stay premultiplied under a linear mix with their own grey.
    const float grey = 0.3f * p[0] + 0.59f * p[1] + 0.11f * p[2];
    // Dimming touches colour only, while fading scales colour and alpha alike.
    for (int c = 0; c < 3; ++c) p[c] = (p[c] + (grey - p[c]) * amount) * (1 - dim) * fade;
    p[3] *= fade;
  }
  return out;
}

gfx::RGBA Layer::ToRGBA() const {
  gfx::RGBA img = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, w_, h_));
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      const float* p = &p_[idx(x, y)];
      const float a = std::clamp(p[3], 0.f, 1.f);
      // Half a step of grain either way: smooth gradients stay smooth in 8 bits.
      const float grain = Hash(x, y, 7) - 0.5f;
      const auto q = [&](float v, float cap) {
        // With the grain, 100.3 becomes 101 in about 30 % of pixels and 100 in the rest. The cap
        // keeps colour from exceeding alpha, as premultiplied pixels require.
        return static_cast<uint8_t>(std::clamp(std::floor(v * 255 + 0.5f + grain), 0.f, cap));
      };
      // Alpha gets no grain, so opaque areas stay at exactly 255.
      const uint8_t qa = a >= 1 ? 255 : static_cast<uint8_t>(std::clamp(std::floor(a * 255 + 0.5f), 0.f, 255.f));
      img.Set(x, y, {q(p[0], qa), q(p[1], qa), q(p[2], qa), qa});
    }
  return img;
}

}  // namespace vxo::artgen
