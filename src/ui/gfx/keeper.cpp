// The keep mask of the frame composer.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "ui/gfx/composer_parts.h"
#include "ui/gfx/scale_axis.h"

namespace vxo::ui::gfx {
namespace {

// Device index → logical coordinate of its centre, its floor and the kernel at its taps.
void positions(int device, double scale, std::vector<double>& at, std::vector<int>& floors, std::vector<KernelTaps>& taps) {
  at.resize(static_cast<size_t>(device));
  floors.resize(static_cast<size_t>(device));
  taps.resize(static_cast<size_t>(device));
  for (int i = 0; i < device; ++i) {
    // Maps pixel centre to pixel centre. At scale 2, device index 0 lands at −0.25 with floor −1,
    // and index 1 at 0.25 with floor 0, so floors can lie outside the logical image.
    at[static_cast<size_t>(i)] = (i + 0.5) / scale - 0.5;
    floors[static_cast<size_t>(i)] = static_cast<int>(std::floor(at[static_cast<size_t>(i)]));
    taps[static_cast<size_t>(i)] = tapsAt(at[static_cast<size_t>(i)]);
  }
}

// The indices whose floor lies in [from, to], as [first, last + 1); {0, 0} when none.
std::pair<int, int> within(const std::vector<int>& floors, int from, int to) {
  // The binary searches rely on ascending floors, which positions yields for a positive scale. For
  // floors {−1, 0, 0, 1} and the range 0 to 0 the result is [1, 3).
  auto first = std::lower_bound(floors.begin(), floors.end(), from);
  auto last = std::upper_bound(floors.begin(), floors.end(), to);
  if (first >= last) return {0, 0};
  return {static_cast<int>(first - floors.begin()), static_cast<int>(last - floors.begin())};
}

}  // namespace

// Takes over the old buffers where their lengths match, contents included, to save allocating them
// again. The keep values are therefore those of the old keeper, or zero in a new buffer, until
// update recomputes them.
Keeper newKeeper(Point logical, Point device, Keeper old, double scale) {
  Keeper k;
  size_t deviceN = static_cast<size_t>(device.X) * static_cast<size_t>(device.Y);
  size_t logicalN = static_cast<size_t>(logical.X) * static_cast<size_t>(logical.Y);
  k.keep = old.keep.size() == deviceN ? std::move(old.keep) : std::vector<uint8_t>(deviceN);
  if (old.uniform.size() == logicalN && old.rowMin.size() == logicalN && old.rowMax.size() == logicalN) {
    k.uniform = std::move(old.uniform);
    k.rowMin = std::move(old.rowMin);
    k.rowMax = std::move(old.rowMax);
  } else {
    k.uniform.assign(logicalN, -1);
    k.rowMin.assign(logicalN, 0);
    k.rowMax.assign(logicalN, 0);
  }
  k.size = device;
  k.logical = logical;
  // Positions and kernel weights depend only on size and scale, so they are worked out once here
  // and update just looks them up.
  positions(device.X, scale, k.xs, k.x0s, k.xTaps);
  positions(device.Y, scale, k.ys, k.y0s, k.yTaps);
  return k;
}

// The device pixels whose kernel reads any logical pixel of `r`. A pixel with floor f reads f − 1
// to f + 2, so for columns [10, 12) the floors 8 to 12 count: 8 reaches up to 10, and 12 reaches
// down to 11.
Rect Keeper::affected(const Rect& r) const {
  auto [x0, x1] = within(x0s, r.Min.X - 2, r.Max.X);
  auto [y0, y1] = within(y0s, r.Min.Y - 2, r.Max.Y);
  if (x0 >= x1 || y0 >= y1) return {};
  return {{x0, y0}, {x1, y1}};
}

KernelTaps tapsAt(double c) {
  const int c0 = static_cast<int>(std::floor(c));
  KernelTaps k;
  // Weights for the four taps from floor − 1 to floor + 2. For c = 2.25 these are 1, 2, 3 and 4,
  // at distances 1.25, 0.25, 0.75 and 1.75.
  for (int n = 0; n < 4; ++n) k.w[n] = catmullRom(std::fabs(c - (c0 + n - 1)));
  return k;
}

int coverage(const RGBA& upper, double x, double y) {
  return coverage(upper, static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)), tapsAt(x), tapsAt(y));
}

// The alpha of `upper` resampled at one point, 0 to 255. Tap positions count from the image's
// top-left corner, whatever its Bounds.Min.
int coverage(const RGBA& upper, int x0, int y0, const KernelTaps& wx, const KernelTaps& wy) {
  double sum = 0, total = 0;
  for (int m = 0; m < 4; ++m) {
    int ty = y0 + m - 1;
    if (ty < 0 || ty >= upper.Height() || wy.w[m] == 0) continue;
    for (int n = 0; n < 4; ++n) {
      int tx = x0 + n - 1;
      if (tx < 0 || tx >= upper.Width() || wx.w[n] == 0) continue;
      double w = wx.w[n] * wy.w[m];
      sum += w;
      total += w * upper.Pix[upper.PixOffset(upper.Bounds.Min.X + tx, upper.Bounds.Min.Y + ty) + 3];
    }
  }
  if (sum == 0) return 0;
  // Dividing by the weights actually used keeps the alpha from fading at the borders, where taps
  // are left out. The clamp is needed because Catmull-Rom weights can be negative and overshoot.
  double v = std::clamp(total / sum, 0.0, 255.0);
  return static_cast<int>(v + 0.5);
}

// Records in `uniform`, for each logical pixel of `r`, the alpha shared by the 4×4 block its
// kernel reads, or −1 when the alphas differ or the block leaves the image. Minimum and maximum
// are taken along rows first and then down columns, so neighbouring blocks share the row results.
void Keeper::uniformBlocks(const RGBA& upper, const Rect& r) {
  const int w = logical.X, h = logical.Y;
  // Cleared first, so no value from an earlier frame survives at the borders or where a block has
  // become mixed.
  for (int y = r.Min.Y; y < r.Max.Y; ++y) {
    std::fill_n(uniform.begin() + static_cast<std::ptrdiff_t>(y) * w + r.Min.X, r.Dx(), int16_t{-1});
  }
  // The block at x spans x − 1 to x + 2. With w = 10, x may run from 1 to 7, which reads columns 0
  // to 9.
  int xa = std::max(r.Min.X, 1), xb = std::min(r.Max.X, w - 2);
  int ya = std::max(r.Min.Y, 1), yb = std::min(r.Max.Y, h - 2);
  if (xa >= xb || ya >= yb) return;
  // One row above and two below the last block row (yb − 1) are needed by the column pass.
  for (int y = ya - 1; y <= yb + 1; ++y) {
    // The alpha bytes of the row, 4 apart.
    const uint8_t* a = upper.Pix.data() + upper.PixOffset(upper.Bounds.Min.X, upper.Bounds.Min.Y + y) + 3;
    uint8_t* lo = rowMin.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    uint8_t* hi = rowMax.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int x = xa; x < xb; ++x) {
      const uint8_t* p = a + (x - 1) * 4;
      lo[x] = std::min(std::min(p[0], p[4]), std::min(p[8], p[12]));
      hi[x] = std::max(std::max(p[0], p[4]), std::max(p[8], p[12]));
    }
  }
  for (int y = ya; y < yb; ++y) {
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w);
    const uint8_t *l0 = &rowMin[at - static_cast<size_t>(w)], *l1 = &rowMin[at], *l2 = &rowMin[at + static_cast<size_t>(w)],
                  *l3 = &rowMin[at + 2 * static_cast<size_t>(w)];
    const uint8_t *h0 = &rowMax[at - static_cast<size_t>(w)], *h1 = &rowMax[at], *h2 = &rowMax[at + static_cast<size_t>(w)],
                  *h3 = &rowMax[at + 2 * static_cast<size_t>(w)];
    int16_t* u = &uniform[at];
    for (int x = xa; x < xb; ++x) {
      uint8_t lo = std::min(std::min(l0[x], l1[x]), std::min(l2[x], l3[x]));
      uint8_t hi = std::max(std::max(h0[x], h1[x]), std::max(h2[x], h3[x]));
      if (lo == hi) u[x] = lo;
    }
  }
}

// Recomputes keep as 255 minus the coverage of `upper` for the device rectangle `r`. After a
// change in `upper`, pass at least the rectangle that affected returns, or old values stay in the
// mask.
void Keeper::update(const RGBA& upper, Rect r) {
  r = r.Intersect(Rect{{0, 0}, size});
  if (r.Empty()) return;
  Rect l{{x0s[static_cast<size_t>(r.Min.X)], y0s[static_cast<size_t>(r.Min.Y)]},
         {x0s[static_cast<size_t>(r.Max.X - 1)] + 1, y0s[static_cast<size_t>(r.Max.Y - 1)] + 1}};
  l = l.Intersect(Rect{{0, 0}, logical});
  // Must come before the pixel loop, which reads `uniform` for these same logical pixels.
  if (!l.Empty()) uniformBlocks(upper, l);
  // The columns whose floor lies inside the logical image: [inA, inB) of the rectangle.
  auto [inA, inB] = within(x0s, 0, logical.X - 1);
  // The clamps split each row into three runs without gap or overlap, even when within finds
  // nothing and returns {0, 0}.
  inA = std::clamp(inA, r.Min.X, r.Max.X);
  inB = std::clamp(inB, inA, r.Max.X);
  for (int i = r.Min.Y; i < r.Max.Y; ++i) {
    const int ly = y0s[static_cast<size_t>(i)];
    const KernelTaps& wy = yTaps[static_cast<size_t>(i)];
    uint8_t* row = keep.data() + static_cast<size_t>(i) * static_cast<size_t>(size.X);
    auto byCoverage = [&](int j) {
      row[j] = static_cast<uint8_t>(255 - coverage(upper, x0s[static_cast<size_t>(j)], ly, xTaps[static_cast<size_t>(j)], wy));
    };
    // Such a row has no line in `uniform` to index, though some of its taps may still fall inside
    // the image.
    if (ly < 0 || ly >= logical.Y) {
      for (int j = r.Min.X; j < r.Max.X; ++j) byCoverage(j);
      continue;
    }
    const int16_t* urow = uniform.data() + static_cast<size_t>(ly) * static_cast<size_t>(logical.X);
    for (int j = r.Min.X; j < inA; ++j) byCoverage(j);
    for (int j = inA; j < inB; ++j) {
      const int u = urow[x0s[static_cast<size_t>(j)]];
      // Normalised weights over a single alpha give that alpha back, so the 16 taps can be
      // skipped: u = 200 yields 55.
      if (u >= 0) {
        row[j] = static_cast<uint8_t>(255 - u);
      } else {
        byCoverage(j);
      }
    }
    for (int j = inB; j < r.Max.X; ++j) byCoverage(j);
  }
}

}  // namespace vxo::ui::gfx
