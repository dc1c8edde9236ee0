// The generator's drawing core: coverage masks filled from signed distances (so every
// edge is anti-aliased at any size) and floating-point colour layers composited
// source-over, turned into the launcher's 8-bit premultiplied images at the end.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ui/gfx/image.h"

namespace vxo::artgen {

namespace gfx = ui::gfx;

// A colour with straight alpha, every channel from 0 to 1.
struct Col {
  float r = 0, g = 0, b = 0, a = 1;
};

Col Mix(Col x, Col y, float t);
inline Col WithAlpha(Col c, float a) { return {c.r, c.g, c.b, a}; }
inline Col Lighter(Col c, float t) { return Mix(c, {1, 1, 1, c.a}, t); }
inline Col Darker(Col c, float t) { return Mix(c, {0, 0, 0, c.a}, t); }

// A point in pixel space; pixel (x, y) is sampled at its centre (x + 0.5, y + 0.5).
struct Vec {
  float x = 0, y = 0;
};

// The whole-pixel box that covers [x0, x1) × [y0, y1) grown by `pad` on every side.
gfx::Rect Around(float x0, float y0, float x1, float y1, float pad = 2);

// Coverage from 0 to 1 per pixel.
class Mask {
 public:
  Mask(int w, int h) : w_(w), h_(h), v_(static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0))) {}

  int W() const { return w_; }
  int H() const { return h_; }
  float At(int x, int y) const { return inside(x, y) ? v_[idx(x, y)] : 0.f; }
  float& Ref(int x, int y) { return v_[idx(x, y)]; }
  gfx::Rect Bounds() const { return gfx::Rect::XYWH(0, 0, w_, h_); }

  // Union with the shape whose signed distance (negative inside, in pixels) `sdf`
  // gives at a point; only pixels in `box` are visited.
  template <class F>
  Mask& Add(F sdf, gfx::Rect box) {
    each(box, [&](int x, int y, float& v) { v = std::max(v, coverage(sdf(centre(x, y)))); });
    return *this;
  }
  template <class F>
  Mask& Add(F sdf) { return Add(sdf, Bounds()); }
  // Removes the shape.
  template <class F>
  Mask& Cut(F sdf, gfx::Rect box) {
    each(box, [&](int x, int y, float& v) { v = std::min(v, 1.f - coverage(sdf(centre(x, y)))); });
    return *this;
  }
  template <class F>
  Mask& Cut(F sdf) { return Cut(sdf, Bounds()); }
  // Keeps only what lies inside the shape.
  template <class F>
  Mask& Keep(F sdf) {
    each(Bounds(), [&](int x, int y, float& v) { v = std::min(v, coverage(sdf(centre(x, y)))); });
    return *this;
  }

  Mask& Union(const Mask& o);
  Mask& Subtract(const Mask& o);
  Mask& Intersect(const Mask& o);
  Mask& Scale(float k);
  // Moved by whole pixels (what moves out is lost).
  Mask Shifted(int dx, int dy) const;
  // A blur of about `radius` pixels (three box passes, close to a Gaussian).
  Mask Blurred(float radius) const;
  // A ring `width` pixels wide along the inside of the shape's edge.
  Mask InnerEdge(float width) const;

 private:
  static Vec centre(int x, int y) { return {x + 0.5f, y + 0.5f}; }
  static float coverage(float d) { return std::clamp(0.5f - d, 0.f, 1.f); }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
  size_t idx(int x, int y) const { return static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x); }
  template <class G>
  void each(gfx::Rect box, G g) {
    box = box.Intersect(Bounds());
    for (int y = box.Min.Y; y < box.Max.Y; ++y)
      for (int x = box.Min.X; x < box.Max.X; ++x) g(x, y, v_[idx(x, y)]);
  }

  int w_, h_;
  std::vector<float> v_;
};

// Colour per pixel with premultiplied alpha, composited source-over.
class Layer {
 public:
  Layer(int w, int h) : w_(w), h_(h), p_(static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)) * 4) {}

  int W() const { return w_; }
  int H() const { return h_; }

  // Paints colour `paint(x, y)` over the layer where the mask covers it.
  template <class P>
  Layer& FillWith(const Mask& m, P paint) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        const float c = m.At(x, y);
        if (c > 0) blend(x, y, paint(x + 0.5f, y + 0.5f), c);
      }
    return *this;
  }
  Layer& Fill(const Mask& m, Col c) {
    return FillWith(m, [c](float, float) { return c; });
  }
  // Paints `paint(x, y)` over every pixel of `box`.
  template <class P>
  Layer& Paint(P paint, gfx::Rect box) {
    box = box.Intersect(gfx::Rect::XYWH(0, 0, w_, h_));
    for (int y = box.Min.Y; y < box.Max.Y; ++y)
      for (int x = box.Min.X; x < box.Max.X; ++x) blend(x, y, paint(x + 0.5f, y + 0.5f), 1);
    return *this;
  }
  template <class P>
  Layer& Paint(P paint) { return Paint(paint, gfx::Rect::XYWH(0, 0, w_, h_)); }

  // `src` composited over this layer with its corner at dx, dy, scaled by `opacity`.
  Layer& Over(const Layer& src, int dx = 0, int dy = 0, float opacity = 1);
  // Every pixel's alpha multiplied by the mask (the layer cut to a shape).
  Layer& ClipTo(const Mask& m);
  // Colour moved toward its grey by `amount`, then darkened by `dim`, alpha scaled by
  // `fade`: the look of a control that is switched off.
  Layer Switched(float amount, float dim, float fade) const;

  // The 8-bit premultiplied image; gradients are dithered so they do not band.
  gfx::RGBA ToRGBA() const;

 private:
  void blend(int x, int y, Col c, float coverage);
  size_t idx(int x, int y) const { return (static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)) * 4; }

  int w_, h_;
  std::vector<float> p_;  // r, g, b, a premultiplied
};

// A number from 0 to 1 that depends only on its inputs: deterministic scatter and grain.
float Hash(int x, int y, int seed = 0);

}  // namespace vxo::artgen
