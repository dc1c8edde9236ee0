// A tiny float painter for the placeholder effect pictures: shapes are coverage
// functions of a point, painted source-over with 4×4 samples per pixel.
#pragma once

#include <functional>
#include <vector>

#include "ui/gfx/image.h"

namespace vxo::tools::effectgen {

// A straight (not premultiplied) colour, channels 0 to 1.
struct RGB {
  double R = 1, G = 1, B = 1;
};

// How much of a point (pixel units, pixel x spans [x, x + 1)) a shape covers, 0 to 1.
using Shape = std::function<double(double x, double y)>;

class Picture {
 public:
  Picture(int width, int height);

  // Paints `shape` in `colour` at `opacity` over what is there, only inside the
  // rectangle [x0, x1) × [y0, y1) (a frame of a strip), or everywhere without one.
  void Paint(const Shape& shape, RGB colour, double opacity = 1);
  void Paint(const Shape& shape, RGB colour, double opacity, ui::gfx::Rect clip);

  ui::gfx::RGBA Image() const;

 private:
  int width_, height_;
  std::vector<double> pix_;  // premultiplied R, G, B, A per pixel
};

// Hard-edged shapes (the sampling smooths their edges).
Shape Disc(double cx, double cy, double r);
// An ellipse with radii rx, ry, turned by `angle` radians.
Shape Ellipse(double cx, double cy, double rx, double ry, double angle = 0);
// A line from a to b with round ends, `width` pixels thick.
Shape Line(double ax, double ay, double bx, double by, double width);
Shape Triangle(double ax, double ay, double bx, double by, double cx, double cy);
// A heart filling the box [x, x + w) × [y, y + h).
Shape Heart(double x, double y, double w, double h);

// Soft shapes: full in the inner part of the radius, fading smoothly to 0 at it.
Shape Glow(double cx, double cy, double r, double core = 0.3);

// Combinations.
Shape Union(Shape a, Shape b);
Shape Minus(Shape a, Shape b);
// `shape` with its coverage multiplied by a ramp from `from` at y0 to `to` at y1.
Shape FadeY(Shape shape, double y0, double y1, double from, double to);

}  // namespace vxo::tools::effectgen
