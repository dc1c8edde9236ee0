/*
 * Builds a list of weighted source indices for each axis and drives the resampling from them. For
 * each band, scale has scaleX fill the shared scratch buffer before scaleY reads it, so the two
 * cannot be swapped. The affected methods search the same lists the other way, from changed source
 * pixels to the device pixels that read them.
 */
#include "ui/gfx/scale_axis.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace vxo::ui::gfx {
namespace {

constexpr double kSupport = 2;
// Rows are resampled in bands so that the horizontal pass's scratch stays small and is
// reused; a band reads only the logical rows its device rows need.
constexpr int kBandRows = 64;

}  // namespace

double catmullRom(double t) {
  // Evaluated left to right exactly as written: the region and whole-image paths must
  // agree to the last bit.
  if (t < 1) return (1.5 * t - 2.5) * t * t + 1;
  if (t < 2) return ((-0.5 * t + 2.5) * t - 4) * t + 2;
  return 0;
}

// Works in two passes: the first keeps each device index's candidate range in i and j, the second
// replaces them with positions in contribs.
ScaleAxis newScaleAxis(int dw, int sw) {
  ScaleAxis a;
  if (dw <= 0) return a;
  const double ratio = static_cast<double>(sw) / static_cast<double>(dw);
  double halfWidth = kSupport, argScale = 1;
  if (ratio > 1) {
    halfWidth = kSupport * ratio;
    argScale = 1 / ratio;
  }
  a.sources.resize(static_cast<size_t>(dw));
  std::vector<double> centres(static_cast<size_t>(dw));
  size_t n = 0;
  for (int i = 0; i < dw; ++i) {
    // Maps pixel centre to pixel centre: from 4 to 8, device index 3 lands on 1.25 and reads 0 to
    // 3.
    double centre = (static_cast<double>(i) + 0.5) * ratio - 0.5;
    int first = std::max(0, static_cast<int>(std::floor(centre - halfWidth)));
    int last = std::max(first, std::min(sw, static_cast<int>(std::ceil(centre + halfWidth))));
    centres[static_cast<size_t>(i)] = centre;
    a.sources[static_cast<size_t>(i)].i = first;
    a.sources[static_cast<size_t>(i)].j = last;
    n += static_cast<size_t>(last - first);
  }
  a.contribs.reserve(n);
  for (int i = 0; i < dw; ++i) {
    AxisSource& s = a.sources[static_cast<size_t>(i)];
    const double centre = centres[static_cast<size_t>(i)];
    const int first = s.i, last = s.j;
    s.i = static_cast<int32_t>(a.contribs.size());
    s.lo = sw;
    s.hi = 0;
    double total = 0;
    for (int k = first; k < last; ++k) {
      double t = std::abs((centre - static_cast<double>(k)) * argScale);
      if (t >= kSupport) continue;
      double w = catmullRom(t);
      // Dropping zero weights keeps [lo, hi) tight: at equal sizes each index reads only itself.
      if (w == 0) continue;
      total += w;
      a.contribs.push_back({k, w});
      s.lo = std::min(s.lo, k);
      s.hi = std::max(s.hi, k + 1);
    }
    s.j = static_cast<int32_t>(a.contribs.size());
    // Near an edge part of the kernel falls outside the source: from 4 to 8, index 0 sums to
    // 0.796875, and the reciprocal makes up for the rest.
    s.invTotalWeight = 1 / total;
    s.invTotalWeightFFFF = s.invTotalWeight / 0xffff;
  }
  return a;
}

// From 4 to 8, a change in [0, 1) gives {0, 5}: index 4, centred on 1.75, is the last to read 0.
std::pair<int, int> ScaleAxis::affected(int from, int to) const {
  int first = -1, last = -1;
  for (size_t i = 0; i < sources.size(); ++i) {
    if (sources[i].lo < to && sources[i].hi > from) {
      if (first < 0) first = static_cast<int>(i);
      last = static_cast<int>(i);
    }
  }
  if (first < 0) return {0, 0};
  return {first, last + 1};
}

RegionScaler newRegionScaler(Point dst, Point src) {
  return RegionScaler{dst, src, newScaleAxis(dst.X, src.X), newScaleAxis(dst.Y, src.Y), {}, {}};
}

Rect RegionScaler::affected(const Rect& r) const {
  auto [x0, x1] = h.affected(r.Min.X, r.Max.X);
  auto [y0, y1] = v.affected(r.Min.Y, r.Max.Y);
  if (x0 >= x1 || y0 >= y1) return {};
  return {{x0, y0}, {x1, y1}};
}

void RegionScaler::scale(RGBA& out, const RGBA& in, Rect r) {
  assert(out.Width() == dst.X && out.Height() == dst.Y && in.Width() == src.X && in.Height() == src.Y);
  r = r.Intersect({{0, 0}, dst});
  // An axis without source indices has infinite reciprocals, which must not reach the passes.
  if (r.Empty() || src.X <= 0 || src.Y <= 0) return;
  const size_t width = static_cast<size_t>(r.Dx());
  // Neighbouring bands recompute the source rows they share: from 100 to 200, device rows 0 to 63
  // read up to row 33, and 64 to 127 read 30 to 65.
  for (int top = r.Min.Y; top < r.Max.Y; top += kBandRows) {
    const int bottom = std::min(top + kBandRows, r.Max.Y);
    int first = src.Y, last = 0;
    for (int y = top; y < bottom; ++y) {
      first = std::min(first, v.sources[static_cast<size_t>(y)].lo);
      last = std::max(last, v.sources[static_cast<size_t>(y)].hi);
    }
    if (first >= last) continue;
    const size_t need = static_cast<size_t>(last - first) * width * 4;
    if (tmp.size() < need) tmp.resize(need);
    scaleX(in, first, last, r.Min.X, r.Max.X);
    scaleY(out, top, bottom, r.Min.X, r.Max.X, first);
  }
}

}  // namespace vxo::ui::gfx
