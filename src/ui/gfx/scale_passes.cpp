// The two passes of the resampler. A pixel's four channels travel together in vector
// lanes (two 128-bit halves, or one 256-bit vector where the processor has AVX2). Lanes
// only ever meet lanes of the same channel, in the order of the per-channel formula, and
// nothing is fused, so every form gives exactly the per-channel results.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/gfx/scale_axis.h"

// 256-bit values are passed between functions that are always inlined, so the calling
// convention this warning is about never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vxo::ui::gfx {
namespace {

#define VXO_INLINE [[gnu::always_inline]] inline

using v2d = double __attribute__((vector_size(16)));
using v4d = double __attribute__((vector_size(32)));
using v4i = int __attribute__((vector_size(16)));
using v16b = uint8_t __attribute__((vector_size(16)));

VXO_INLINE v2d load2(const double* p) {
  v2d v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// ftou on vector lanes, then the high byte: 65535 × f + 0.5, clamped to 0..65535 (NaN
// and negatives to 0), truncated.
template <class V>
VXO_INLINE V ftouLanes(V f) {
  const V zero{}, top = zero + 0xffff;
  V u = f * 0xffff + 0.5;
  u = u > zero ? u : zero;
  return u < top ? u : top;
}

// Pixels as two halves: (R, G) and (B, A). Works on every processor.
struct Halves {
  struct P {
    v2d rg, ba;
  };
  VXO_INLINE static P zero() { return P{v2d{0, 0}, v2d{0, 0}}; }
  VXO_INLINE static P mulAdd(P acc, const double* p, double w) {
    acc.rg += load2(p) * w;
    acc.ba += load2(p + 2) * w;
    return acc;
  }
  VXO_INLINE static void storeScaled(double* t, P v, double f) {
    v.rg *= f;
    v.ba *= f;
    std::memcpy(t, &v.rg, sizeof v.rg);
    std::memcpy(t + 2, &v.ba, sizeof v.ba);
  }
  // Colours limited to the alpha sum, times invTotalWeight, to bytes.
  VXO_INLINE static void storeBytes(uint8_t* o, P v, double inv) {
    const double alpha = v.ba[1];
    const v2d a2 = {alpha, alpha};
    v.rg = v.rg > a2 ? a2 : v.rg;
    v.ba[0] = v.ba[0] > alpha ? alpha : v.ba[0];
    const v2d u = ftouLanes(v.rg * inv), w = ftouLanes(v.ba * inv);
    o[0] = static_cast<uint8_t>(static_cast<int>(u[0]) >> 8);
    o[1] = static_cast<uint8_t>(static_cast<int>(u[1]) >> 8);
    o[2] = static_cast<uint8_t>(static_cast<int>(w[0]) >> 8);
    o[3] = static_cast<uint8_t>(static_cast<int>(w[1]) >> 8);
  }
};

// Pixels as one 256-bit vector (compiled for AVX2 only, see below).
struct Whole {
  using P = v4d;
  VXO_INLINE static P zero() { return P{0, 0, 0, 0}; }
  VXO_INLINE static P mulAdd(P acc, const double* p, double w) {
    P v;
    std::memcpy(&v, p, sizeof v);
    return acc + v * w;
  }
  VXO_INLINE static void storeScaled(double* t, P v, double f) {
    v *= f;
    std::memcpy(t, &v, sizeof v);
  }
  VXO_INLINE static void storeBytes(uint8_t* o, P v, double inv) {
    const P alpha = P{0, 0, 0, 0} + v[3];
    v = v > alpha ? alpha : v;  // the alpha lane compares with itself and stays
    const v4i b = __builtin_convertvector(ftouLanes(v * inv), v4i) >> 8;
    v16b bytes;
    std::memcpy(&bytes, &b, sizeof bytes);
    const v16b low = __builtin_shufflevector(bytes, bytes, 0, 4, 8, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    std::memcpy(o, &low, 4);
  }
};

// One logical row (as byte × 257 values from logical column `lo`) into device columns
// [x0, x1) of `t`.
template <class L>
VXO_INLINE void xRow(const double* line, int lo, const axisSource* sources, const axisContrib* contribs, int x0, int x1,
                     double* t) {
  for (int x = x0; x < x1; ++x, t += 4) {
    const axisSource& s = sources[x];
    typename L::P sum = L::zero();
    const axisContrib* c = contribs + s.i;
    if (s.j - s.i == 4) {  // every column of an enlargement but the outermost
      sum = L::mulAdd(sum, line + (c[0].coord - lo) * 4, c[0].weight);
      sum = L::mulAdd(sum, line + (c[1].coord - lo) * 4, c[1].weight);
      sum = L::mulAdd(sum, line + (c[2].coord - lo) * 4, c[2].weight);
      sum = L::mulAdd(sum, line + (c[3].coord - lo) * 4, c[3].weight);
    } else {
      for (int32_t k = 0; k < s.j - s.i; ++k) sum = L::mulAdd(sum, line + (c[k].coord - lo) * 4, c[k].weight);
    }
    L::storeScaled(t, sum, s.invTotalWeightFFFF);
  }
}

// One device row of `width` pixels from the `n` tmp rows its contributions name.
template <class L>
VXO_INLINE void yRow(const double* const* rows, const axisContrib* c, size_t n, double inv, size_t width, uint8_t* o) {
  if (n == 4) {  // every row of an enlargement but the outermost: the taps stay in registers
    const double *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3];
    const double w0 = c[0].weight, w1 = c[1].weight, w2 = c[2].weight, w3 = c[3].weight;
    for (size_t x = 0; x < width * 4; x += 4) {
      typename L::P sum = L::zero();
      sum = L::mulAdd(sum, r0 + x, w0);
      sum = L::mulAdd(sum, r1 + x, w1);
      sum = L::mulAdd(sum, r2 + x, w2);
      sum = L::mulAdd(sum, r3 + x, w3);
      L::storeBytes(o + x, sum, inv);
    }
    return;
  }
  for (size_t x = 0; x < width * 4; x += 4) {
    typename L::P sum = L::zero();
    for (size_t k = 0; k < n; ++k) sum = L::mulAdd(sum, rows[k] + x, c[k].weight);
    L::storeBytes(o + x, sum, inv);
  }
}

void xRowHalves(const double* line, int lo, const axisSource* s, const axisContrib* c, int x0, int x1, double* t) {
  xRow<Halves>(line, lo, s, c, x0, x1, t);
}
void yRowHalves(const double* const* rows, const axisContrib* c, size_t n, double inv, size_t width, uint8_t* o) {
  yRow<Halves>(rows, c, n, inv, width, o);
}

#if defined(__x86_64__) || defined(__i386__)
// AVX2 without FMA: the same multiplications and additions, four lanes at once.
[[gnu::target("avx2")]] void xRowWhole(const double* line, int lo, const axisSource* s, const axisContrib* c, int x0, int x1,
                                       double* t) {
  xRow<Whole>(line, lo, s, c, x0, x1, t);
}
[[gnu::target("avx2")]] void yRowWhole(const double* const* rows, const axisContrib* c, size_t n, double inv, size_t width,
                                       uint8_t* o) {
  yRow<Whole>(rows, c, n, inv, width, o);
}
bool haveAVX2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#else
constexpr auto xRowWhole = xRowHalves;
constexpr auto yRowWhole = yRowHalves;
bool haveAVX2() { return false; }
#endif

bool baselineOnly = false;

bool wide() { return !baselineOnly && haveAVX2(); }

}  // namespace

void useBaselineScaling(bool on) { baselineOnly = on; }

void regionScaler::scaleX(const RGBA& in, int y0, int y1, int x0, int x1) {
  if (x0 >= x1) return;
  // The logical columns these device columns read, converted once per row.
  int lo = src.X, hi = 0;
  for (int x = x0; x < x1; ++x) {
    lo = std::min(lo, h.sources[static_cast<size_t>(x)].lo);
    hi = std::max(hi, h.sources[static_cast<size_t>(x)].hi);
  }
  if (lo >= hi) lo = hi = 0;
  const size_t span = static_cast<size_t>(hi - lo) * 4;
  if (line.size() < span) line.resize(span);
  const auto pass = wide() ? xRowWhole : xRowHalves;
  double* t = tmp.data();
  const size_t width = static_cast<size_t>(x1 - x0);
  for (int y = y0; y < y1; ++y, t += width * 4) {
    const uint8_t* row = in.Pix.data() + static_cast<size_t>(y) * static_cast<size_t>(in.Stride) + static_cast<size_t>(lo) * 4;
    for (size_t n = 0; n < span; ++n) line[n] = static_cast<double>(row[n] * 257);  // exact either way
    pass(line.data(), lo, h.sources.data(), h.contribs.data(), x0, x1, t);
  }
}

void regionScaler::scaleY(RGBA& out, int y0, int y1, int x0, int x1, int tmpY0) const {
  const size_t width = static_cast<size_t>(x1 - x0);
  const auto pass = wide() ? yRowWhole : yRowHalves;
  std::vector<const double*> rows;
  for (int y = y0; y < y1; ++y) {
    const axisSource& s = v.sources[static_cast<size_t>(y)];
    rows.clear();
    for (int32_t k = s.i; k < s.j; ++k) rows.push_back(tmp.data() + static_cast<size_t>(v.contribs[k].coord - tmpY0) * width * 4);
    uint8_t* o = out.Pix.data() + static_cast<size_t>(y) * static_cast<size_t>(out.Stride) + static_cast<size_t>(x0) * 4;
    pass(rows.data(), v.contribs.data() + s.i, rows.size(), s.invTotalWeight, width, o);
  }
}

}  // namespace vxo::ui::gfx
