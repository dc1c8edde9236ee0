// Resampling effect frames for a display scale: a separable Catmull-Rom cubic
// convolution (support 2, widened when shrinking so that every source pixel counts),
// applied to the premultiplied channels and written as a plain copy.
#include <algorithm>
#include <cmath>

#include "ui/animation/pictures.h"

namespace vxo::ui::animation {
namespace {

// Beyond any scale a window asks for; keeps a nonsense factor from overflowing.
constexpr double kMaxSide = 16384;

double catmullRom(double t) {
  if (t < 1) return (1.5 * t - 2.5) * t * t + 1;
  if (t < 2) return ((-0.5 * t + 2.5) * t - 4) * t + 2;
  return 0;
}

int scaledSide(int n, double s) {
  double v = std::round(n * s);  // half away from zero
  if (!(v >= 1)) return 1;
  return static_cast<int>(std::min(v, kMaxSide));
}

struct Tap {
  int at;
  double weight;
};

// For each destination position along one axis, the source positions it reads and
// their weights. Positions outside the source are left out and the remaining weights
// renormalised to sum to 1, so a flat picture stays flat up to its edges.
std::vector<std::vector<Tap>> axisTaps(int src, int dst) {
  double scale = static_cast<double>(src) / dst;
  double support = 2, argScale = 1;
  if (scale > 1) {
    support *= scale;
    argScale = 1 / scale;
  }
  std::vector<std::vector<Tap>> taps(static_cast<size_t>(dst));
  for (int d = 0; d < dst; ++d) {
    // Pixel centres line up: destination centre d + 0.5 maps to source (d + 0.5) × scale.
    double center = (d + 0.5) * scale - 0.5;
    int lo = std::max(0, static_cast<int>(std::floor(center - support)));
    int hi = std::min(src - 1, static_cast<int>(std::ceil(center + support)));
    double total = 0;
    auto& list = taps[static_cast<size_t>(d)];
    for (int i = lo; i <= hi; ++i) {
      double w = catmullRom(std::abs(center - i) * argScale);
      if (w == 0) continue;
      list.push_back({i, w});
      total += w;
    }
    if (total != 0) {
      for (Tap& t : list) t.weight /= total;
    }
  }
  return taps;
}

uint8_t toByte(double v, double max) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, max))); }

}  // namespace

gfx::RGBA scaleImage(const gfx::RGBA& picture, double s) {
  int sw = picture.Width(), sh = picture.Height();
  int dw = scaledSide(sw, s), dh = scaledSide(sh, s);
  gfx::RGBA out = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, dw, dh));
  if (sw <= 0 || sh <= 0) return out;

  auto tx = axisTaps(sw, dw), ty = axisTaps(sh, dh);
  // Rows first, kept unrounded until the columns are done.
  std::vector<double> rows(static_cast<size_t>(sh) * static_cast<size_t>(dw) * 4);
  for (int y = 0; y < sh; ++y) {
    const uint8_t* src = &picture.Pix[picture.PixOffset(picture.Bounds.Min.X, picture.Bounds.Min.Y + y)];
    double* dst = &rows[static_cast<size_t>(y) * static_cast<size_t>(dw) * 4];
    for (int x = 0; x < dw; ++x) {
      for (const Tap& t : tx[static_cast<size_t>(x)]) {
        const uint8_t* p = src + static_cast<size_t>(t.at) * 4;
        for (int c = 0; c < 4; ++c) dst[x * 4 + c] += t.weight * p[c];
      }
    }
  }
  for (int y = 0; y < dh; ++y) {
    uint8_t* dst = &out.Pix[out.PixOffset(0, y)];
    for (int x = 0; x < dw; ++x) {
      double acc[4] = {};
      for (const Tap& t : ty[static_cast<size_t>(y)]) {
        const double* p = &rows[(static_cast<size_t>(t.at) * static_cast<size_t>(dw) + static_cast<size_t>(x)) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += t.weight * p[c];
      }
      // The kernel overshoots at edges; clamping colour to alpha keeps the pixel a valid
      // premultiplied one.
      double alpha = std::clamp(acc[3], 0.0, 255.0);
      for (int c = 0; c < 3; ++c) dst[x * 4 + c] = toByte(acc[c], alpha);
      dst[x * 4 + 3] = toByte(alpha, 255);
    }
  }
  return out;
}

}  // namespace vxo::ui::animation
