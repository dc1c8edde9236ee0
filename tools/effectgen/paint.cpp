#include "paint.h"

#include <algorithm>
#include <cmath>

namespace vxo::tools::effectgen {
namespace {

constexpr int kSamples = 4;  // per axis

double smoothstep(double e0, double e1, double v) {
  double t = std::clamp((v - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay;
  double len2 = dx * dx + dy * dy;
  double t = len2 == 0 ? 0 : std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

}  // namespace

Picture::Picture(int width, int height)
    : width_(width), height_(height), pix_(static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {}

void Picture::Paint(const Shape& shape, RGB colour, double opacity) {
  Paint(shape, colour, opacity, ui::gfx::Rect::XYWH(0, 0, width_, height_));
}

void Picture::Paint(const Shape& shape, RGB colour, double opacity, ui::gfx::Rect clip) {
  clip = clip.Intersect(ui::gfx::Rect::XYWH(0, 0, width_, height_));
  for (int y = clip.Min.Y; y < clip.Max.Y; ++y) {
    for (int x = clip.Min.X; x < clip.Max.X; ++x) {
      double cover = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          cover += shape(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples);
        }
      }
      double a = std::clamp(cover / (kSamples * kSamples), 0.0, 1.0) * opacity;
      double* p = &pix_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
      p[0] = colour.R * a + p[0] * (1 - a);
      p[1] = colour.G * a + p[1] * (1 - a);
      p[2] = colour.B * a + p[2] * (1 - a);
      p[3] = a + p[3] * (1 - a);
    }
  }
}

ui::gfx::RGBA Picture::Image() const {
  ui::gfx::RGBA img = ui::gfx::RGBA::New(ui::gfx::Rect::XYWH(0, 0, width_, height_));
  for (size_t i = 0; i < pix_.size(); i += 4) {
    double a = std::clamp(pix_[i + 3], 0.0, 1.0);
    for (size_t c = 0; c < 3; ++c)
      img.Pix[i + c] = static_cast<uint8_t>(std::lround(std::clamp(pix_[i + c], 0.0, a) * 255));
    img.Pix[i + 3] = static_cast<uint8_t>(std::lround(a * 255));
  }
  return img;
}

Shape Disc(double cx, double cy, double r) {
  return [=](double x, double y) { return std::hypot(x - cx, y - cy) <= r ? 1.0 : 0.0; };
}

Shape Ellipse(double cx, double cy, double rx, double ry, double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  return [=](double x, double y) {
    double u = (x - cx) * c + (y - cy) * s, v = -(x - cx) * s + (y - cy) * c;
    return (u * u) / (rx * rx) + (v * v) / (ry * ry) <= 1 ? 1.0 : 0.0;
  };
}

Shape Line(double ax, double ay, double bx, double by, double width) {
  return [=](double x, double y) { return segmentDistance(x, y, ax, ay, bx, by) <= width / 2 ? 1.0 : 0.0; };
}

Shape Triangle(double ax, double ay, double bx, double by, double cx, double cy) {
  return [=](double x, double y) {
    auto side = [&](double x0, double y0, double x1, double y1) { return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0); };
    double d1 = side(ax, ay, bx, by), d2 = side(bx, by, cx, cy), d3 = side(cx, cy, ax, ay);
    bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
    return neg && pos ? 0.0 : 1.0;
  };
}

Shape Heart(double x0, double y0, double w, double h) {
  return [=](double x, double y) {
    // The curve (u² + v² − 1)³ = u² v³ spans u in [-1.14, 1.14] and v in [-1, 1.24].
    double u = ((x - x0) / w * 2 - 1) * 1.16;
    double v = 1.26 - (y - y0) / h * 2.28;
    double q = u * u + v * v - 1;
    return q * q * q - u * u * v * v * v <= 0 ? 1.0 : 0.0;
  };
}

Shape Glow(double cx, double cy, double r, double core) {
  return [=](double x, double y) { return 1 - smoothstep(core * r, r, std::hypot(x - cx, y - cy)); };
}

Shape Union(Shape a, Shape b) {
  return [=](double x, double y) { return std::max(a(x, y), b(x, y)); };
}

Shape Minus(Shape a, Shape b) {
  return [=](double x, double y) { return a(x, y) * (1 - b(x, y)); };
}

Shape FadeY(Shape shape, double y0, double y1, double from, double to) {
  return [=](double x, double y) {
    double t = std::clamp((y - y0) / (y1 - y0), 0.0, 1.0);
    return shape(x, y) * (from + (to - from) * t);
  };
}

}  // namespace vxo::tools::effectgen
