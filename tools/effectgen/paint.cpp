/*
 * Paints shapes into a picture of floating-point pixels. A shape gives a signed distance, negative
 * inside; Fill and Glow turn it into an opacity, and Paint averages that over each pixel and
 * blends the shade in. Colours are stored multiplied by their alpha, and Image rounds them to
 * bytes in that form.
 */
#include "paint.h"

#include <algorithm>
#include <cmath>

namespace vxo::tools::effectgen {
namespace {

constexpr int kSamples = 4;  // per axis

double at(double t) { return std::clamp(t, 0.0, 1.0); }

}  // namespace

RGB Mix(RGB a, RGB b, double t) {
  return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t};
}

RGB Times(RGB c, double k) { return {at(c.R * k), at(c.G * k), at(c.B * k)}; }

Shade Flat(RGB c) {
  return [=](double, double) { return c; };
}

// The point is projected on the line from a to b; beyond either end the end colour holds.
Shade Linear(double ax, double ay, double bx, double by, RGB from, RGB to) {
  const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  return [=](double x, double y) { return Mix(from, to, at(((x - ax) * dx + (y - ay) * dy) / len2)); };
}

Shade Radial(double cx, double cy, double r, RGB inner, RGB outer) {
  return [=](double x, double y) { return Mix(inner, outer, at(std::hypot(x - cx, y - cy) / r)); };
}

Picture::Picture(int width, int height)
    : width_(width),
      height_(height),
      clip_(ui::gfx::Rect::XYWH(0, 0, width, height)),
      pix_(static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {}

// Paint indexes the pixels without a check, so the clip must stay within the picture.
void Picture::Clip(ui::gfx::Rect r) { clip_ = r.Intersect(ui::gfx::Rect::XYWH(0, 0, width_, height_)); }

double Edge(double distance, double soft) {
  // A sample is a 1/kSamples pixel square: the ramp is that wide at least.
  const double t = at(0.5 - distance / std::max(soft, 1.0 / kSamples));
  return t * t * (3 - 2 * t);
}

// The colour is taken at the pixel's centre: shades vary slowly.
void Picture::Paint(const Alpha& alpha, const Shade& shade) {
  for (int y = clip_.Min.Y; y < clip_.Max.Y; ++y) {
    for (int x = clip_.Min.X; x < clip_.Max.X; ++x) {
      double a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) a += alpha(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples);
      }
      a = at(a / (kSamples * kSamples));
      if (a <= 0) continue;
      const RGB c = shade(x + 0.5, y + 0.5);
      double* p = &pix_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
      // The new paint goes over the old: opacity 0.5 painted twice leaves alpha 0.5, then 0.75.
      p[0] = c.R * a + p[0] * (1 - a);
      p[1] = c.G * a + p[1] * (1 - a);
      p[2] = c.B * a + p[2] * (1 - a);
      p[3] = a + p[3] * (1 - a);
    }
  }
}

void Picture::Fill(const Shape& shape, const Shade& shade, double opacity, double soft) {
  Paint([&](double x, double y) { return opacity * Edge(shape(x, y), soft); }, shade);
}

void Picture::Glow(const Shape& shape, const Shade& shade, double radius, double opacity) {
  Paint(
      [&](double x, double y) {
        // Inside the shape the distance counts as 0, so the glow has its full `opacity` there; one
        // radius out it has fallen to about 0.37 of that.
        const double d = std::max(shape(x, y), 0.0) / radius;
        return opacity * std::exp(-d * d);
      },
      shade);
}

ui::gfx::RGBA Picture::Image() const {
  ui::gfx::RGBA img = ui::gfx::RGBA::New(ui::gfx::Rect::XYWH(0, 0, width_, height_));
  for (size_t i = 0; i < pix_.size(); i += 4) {
    const double a = at(pix_[i + 3]);
    // A premultiplied colour may not exceed its alpha.
    for (size_t c = 0; c < 3; ++c)
      img.Pix[i + c] = static_cast<uint8_t>(std::lround(std::clamp(pix_[i + c], 0.0, a) * 255));
    img.Pix[i + 3] = static_cast<uint8_t>(std::lround(a * 255));
  }
  return img;
}

}  // namespace vxo::tools::effectgen
