// The effect pictures' painter: shapes are signed distances, painted source-over in
// floating point with 4×4 samples per pixel, so edges are anti-aliased by their real
// coverage and may be softened further; colours may vary across a shape (gradients).
#pragma once

#include <functional>
#include <vector>

#include "ui/gfx/image.h"

namespace vxo::tools::effectgen {

// A straight (not premultiplied) colour, channels 0 to 1.
struct RGB {
  double R = 1, G = 1, B = 1;
};

// `a` moved towards `b` by t (0 to 1).
RGB Mix(RGB a, RGB b, double t);
// `c` with every channel multiplied by k (a shade when k < 1), kept within 0 to 1.
RGB Times(RGB c, double k);

// The distance in pixels from a point to a shape's edge: negative inside. A pixel x
// spans [x, x + 1).
using Shape = std::function<double(double x, double y)>;
// The colour of a point.
using Shade = std::function<RGB(double x, double y)>;
// How opaque paint is at a point, 0 to 1.
using Alpha = std::function<double(double x, double y)>;

// The coverage of a sample `distance` pixels from a shape's edge (negative inside):
// a smooth ramp over one sample, or over `soft` pixels when that is wider.
double Edge(double distance, double soft = 0);

Shade Flat(RGB c);
// `from` at a, `to` at b, changing along the line between them and constant beyond.
Shade Linear(double ax, double ay, double bx, double by, RGB from, RGB to);
// `inner` at the centre, `outer` at radius r and beyond.
Shade Radial(double cx, double cy, double r, RGB inner, RGB outer);

class Picture {
 public:
  Picture(int width, int height);

  // Composites `shade` over each pixel at the mean of `alpha` over the pixel's samples.
  void Paint(const Alpha& alpha, const Shade& shade);
  // Paints the inside of `shape`; its edge fades as Edge says.
  void Fill(const Shape& shape, const Shade& shade, double opacity = 1, double soft = 0);
  // Paints a light around `shape`: `opacity` inside, falling off outside like a
  // Gaussian with `radius` pixels.
  void Glow(const Shape& shape, const Shade& shade, double radius, double opacity = 1);

  // Limits painting to `r` (one frame of a strip) until the next Clip.
  void Clip(ui::gfx::Rect r);

  ui::gfx::RGBA Image() const;

 private:
  int width_, height_;
  ui::gfx::Rect clip_;
  std::vector<double> pix_;  // premultiplied R, G, B, A per pixel
};

}  // namespace vxo::tools::effectgen
