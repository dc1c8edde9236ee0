// Internal to the drawing code: separable Catmull-Rom resampling between two image
// sizes. Whole-image scaling and the re-scaling of changed regions both go through these
// axis tables and the same two passes, so a region resampled on its own is
// byte-identical to that region of a full resample.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ui/gfx/image.h"

namespace vxo::ui::gfx {

// The Catmull-Rom cubic (support 2) at t ≥ 0.
double catmullRom(double t);

// One logical index contributing to a device index, with its kernel weight.
struct AxisContrib {
  int32_t coord = 0;
  double weight = 0;
};

// What one device index reads: contribs[i, j), the logical range [lo, hi) they cover
// (lo = logical count and hi = 0 when there is none), and the reciprocal of the weight sum,
// plain and divided by 65535 (the horizontal pass works in 16-bit units).
struct AxisSource {
  int32_t i = 0, j = 0;
  int32_t lo = 0, hi = 0;
  double invTotalWeight = 0;
  double invTotalWeightFFFF = 0;
};

// The kernel distributed along one axis: one source per device index.
struct ScaleAxis {
  std::vector<AxisSource> sources;
  std::vector<AxisContrib> contribs;

  // The device indices [first, last) whose logical range overlaps [from, to), from the
  // first to one past the last such index; {0, 0} when there is none.
  std::pair<int, int> affected(int from, int to) const;
};

// The axis from `sw` logical to `dw` device indices. When shrinking, the kernel is widened
// by the ratio so that every logical index is still read.
ScaleAxis newScaleAxis(int dw, int sw);

// The output conversion of the vertical pass: a normalised channel value to 16 bits, as
// 65535 × f + 0.5 truncated and clamped to 0..0xffff; the byte is the result >> 8. The
// clamp comes first so that no out-of-range value is converted (NaN gives 0); written as
// selections so that it compiles to min/max without branches.
inline uint16_t ftou(double f) {
  double v = 0xffff * f + 0.5;
  v = v > 0 ? v : 0;
  v = v < 0xffff ? v : 0xffff;
  return static_cast<uint16_t>(static_cast<int>(v));
}

// Resamples from a `src`-sized image to a `dst`-sized one with the "source" operator
// (destination pixels replaced). Keeps its scratch buffer between calls.
struct RegionScaler {
  Point dst, src;  // sizes (width, height)
  ScaleAxis h, v;  // columns and rows
  std::vector<double> tmp;   // 4 values (R, G, B, A) per entry of the horizontal pass
  std::vector<double> line;  // scratch: one logical row as byte × 257 values

  // The device rectangle whose pixels read any pixel of the logical rectangle `r`; empty
  // when none does.
  Rect affected(const Rect& r) const;

  // Resamples the device rectangle `r` (clipped to the device size) of `out` from `in`,
  // in bands of 64 device rows. `in` and `out` must have the sizes this scaler was made
  // for; coordinates are relative to each image's minimum corner.
  void scale(RGBA& out, const RGBA& in, Rect r);

  // Horizontal pass: logical rows [y0, y1) and device columns [x0, x1) of `in` into `tmp`,
  // row-major with x1 − x0 entries per row; each value is Σ byte × 257 × weight, times the
  // column's invTotalWeightFFFF.
  void scaleX(const RGBA& in, int y0, int y1, int x0, int x1);

  // Vertical pass: device rows [y0, y1) and columns [x0, x1) of `out` from `tmp`, whose
  // first row is logical row `tmpY0`. Each channel is Σ tmp × weight, a colour limited to
  // the alpha sum, then ftou(sum × invTotalWeight) >> 8.
  void scaleY(RGBA& out, int y0, int y1, int x0, int x1, int tmpY0) const;
};

RegionScaler newRegionScaler(Point dst, Point src);

// Test and benchmark hook: the passes use vectors of at most `bits` (128, 256 or 512; 512
// by default) even where wider ones are available. Every width gives the same bytes.
void limitScalingWidth(int bits);

}  // namespace vxo::ui::gfx
