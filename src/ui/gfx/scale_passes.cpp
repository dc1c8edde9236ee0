// The two passes of the resampler. A pixel's four channels travel together in vector
// lanes (two 128-bit halves, one 256-bit vector where the processor has AVX2, and in the
// vertical pass two pixels in one 512-bit vector where it has AVX-512). Lanes only ever
// meet lanes of the same channel, in the order of the per-channel formula, and nothing is
// fused, so every form gives exactly the per-channel results.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/gfx/scale_axis.h"

// 256- and 512-bit values are returned from functions that are always inlined, so the
// calling convention this warning is about never applies. (They are passed by reference:
// GCC's note on passing them by value cannot be silenced.)
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vxo::ui::gfx {
namespace {

#define VXO_INLINE [[gnu::always_inline]] inline

using v2d = double __attribute__((vector_size(16)));
using v4d = double __attribute__((vector_size(32)));
using v4i = int __attribute__((vector_size(16)));
using v16b = uint8_t __attribute__((vector_size(16)));
using v8d = double __attribute__((vector_size(64)));
using v8i = int __attribute__((vector_size(32)));
using v32b = uint8_t __attribute__((vector_size(32)));

VXO_INLINE v2d load2(const double* p) {
  v2d v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// ftou on vector lanes, then the high byte: 65535 × f + 0.5, clamped to 0..65535 (NaN
// and negatives to 0), truncated.
template <class V>
VXO_INLINE V ftouLanes(const V& f) {
  const V zero{}, top = zero + 0xffff;
  V u = f * 0xffff + 0.5;
  u = u > zero ? u : zero;
  return u < top ? u : top;
}

// Pixels as two halves: (R, G) and (B, A). Works on every processor.
struct Halves {
  static constexpr size_t kDoubles = 4;  // per step: one pixel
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
  static constexpr size_t kDoubles = 4;
  using P = v4d;
  VXO_INLINE static P zero() { return P{0, 0, 0, 0}; }
  VXO_INLINE static P mulAdd(const P& acc, const double* p, double w) {
    P v;
    std::memcpy(&v, p, sizeof v);
    return acc + v * w;
  }
  VXO_INLINE static void storeScaled(double* t, const P& sum, double f) {
    const P v = sum * f;
    std::memcpy(t, &v, sizeof v);
  }
  VXO_INLINE static void storeBytes(uint8_t* o, const P& sum, double inv) {
    const P alpha = P{0, 0, 0, 0} + sum[3];
    const P v = sum > alpha ? alpha : sum;  // the alpha lane compares with itself and stays
    const v4i b = __builtin_convertvector(ftouLanes(v * inv), v4i) >> 8;
    v16b bytes;
    std::memcpy(&bytes, &b, sizeof bytes);
    const v16b low = __builtin_shufflevector(bytes, bytes, 0, 4, 8, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    std::memcpy(o, &low, 4);
  }
};

// Two pixels as one 512-bit vector (compiled for AVX-512 only, see below); vertical pass.
struct Pair {
  static constexpr size_t kDoubles = 8;
  using P = v8d;
  VXO_INLINE static P zero() { return P{0, 0, 0, 0, 0, 0, 0, 0}; }
  VXO_INLINE static P mulAdd(const P& acc, const double* p, double w) {
    P v;
    std::memcpy(&v, p, sizeof v);
    return acc + v * w;
  }
  VXO_INLINE static void storeBytes(uint8_t* o, const P& sum, double inv) {
    const P alpha = __builtin_shufflevector(sum, sum, 3, 3, 3, 3, 7, 7, 7, 7);
    const P v = sum > alpha ? alpha : sum;
    const v8i b = __builtin_convertvector(ftouLanes(v * inv), v8i) >> 8;
    v32b bytes;
    std::memcpy(&bytes, &b, sizeof bytes);
    const v32b low = __builtin_shufflevector(bytes, bytes, 0, 4, 8, 12, 16, 20, 24, 28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    std::memcpy(o, &low, 8);
  }
};

// One logical row (as byte × 257 values from logical column `lo`) into device columns
// [x0, x1) of `t`.
template <class L>
VXO_INLINE void xRow(const double* line, int lo, const AxisSource* sources, const AxisContrib* contribs, int x0, int x1,
                     double* t) {
  for (int x = x0; x < x1; ++x, t += 4) {
    const AxisSource& s = sources[x];
    typename L::P sum = L::zero();
    const AxisContrib* c = contribs + s.i;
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

// The sum of one step of a device row (pixels from double index x) over its tmp rows.
template <class L>
VXO_INLINE typename L::P taps4(const double* const* r, const double* w, size_t x) {
  typename L::P sum = L::zero();
  sum = L::mulAdd(sum, r[0] + x, w[0]);
  sum = L::mulAdd(sum, r[1] + x, w[1]);
  sum = L::mulAdd(sum, r[2] + x, w[2]);
  return L::mulAdd(sum, r[3] + x, w[3]);
}
template <class L>
VXO_INLINE typename L::P tapsN(const double* const* rows, const AxisContrib* c, size_t n, size_t x) {
  typename L::P sum = L::zero();
  for (size_t k = 0; k < n; ++k) sum = L::mulAdd(sum, rows[k] + x, c[k].weight);
  return sum;
}

// One device row of `width` pixels from the `n` tmp rows its contributions name, in steps
// of L and the pixels left over in steps of T.
template <class L, class T = L>
VXO_INLINE void yRow(const double* const* rows, const AxisContrib* c, size_t n, double inv, size_t width, uint8_t* o) {
  const size_t end = width * 4;
  size_t x = 0;
  if (n == 4) {  // every row of an enlargement but the outermost: the taps stay in registers
    const double* const r[4] = {rows[0], rows[1], rows[2], rows[3]};
    const double w[4] = {c[0].weight, c[1].weight, c[2].weight, c[3].weight};
    for (; x + L::kDoubles <= end; x += L::kDoubles) L::storeBytes(o + x, taps4<L>(r, w, x), inv);
    for (; x < end; x += T::kDoubles) T::storeBytes(o + x, taps4<T>(r, w, x), inv);
    return;
  }
  for (; x + L::kDoubles <= end; x += L::kDoubles) L::storeBytes(o + x, tapsN<L>(rows, c, n, x), inv);
  for (; x < end; x += T::kDoubles) T::storeBytes(o + x, tapsN<T>(rows, c, n, x), inv);
}

void xRowHalves(const double* line, int lo, const AxisSource* s, const AxisContrib* c, int x0, int x1, double* t) {
  xRow<Halves>(line, lo, s, c, x0, x1, t);
}
void yRowHalves(const double* const* rows, const AxisContrib* c, size_t n, double inv, size_t width, uint8_t* o) {
  yRow<Halves>(rows, c, n, inv, width, o);
}

#if defined(__x86_64__) || defined(__i386__)
// AVX2 without FMA: the same multiplications and additions, four lanes at once.
[[gnu::target("avx2")]] void xRowWhole(const double* line, int lo, const AxisSource* s, const AxisContrib* c, int x0, int x1,
                                       double* t) {
  xRow<Whole>(line, lo, s, c, x0, x1, t);
}
[[gnu::target("avx2")]] void yRowWhole(const double* const* rows, const AxisContrib* c, size_t n, double inv, size_t width,
                                       uint8_t* o) {
  yRow<Whole>(rows, c, n, inv, width, o);
}
// AVX-512 (which includes AVX2, and FMA that stays unused): two pixels at once.
[[gnu::target("avx512f,avx512bw,avx512vl")]] void yRowPair(const double* const* rows, const AxisContrib* c, size_t n, double inv,
                                                           size_t width, uint8_t* o) {
  yRow<Pair, Whole>(rows, c, n, inv, width, o);
}
bool haveAVX2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
bool haveAVX512() {
  static const bool have =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  return have;
}
#else
constexpr auto xRowWhole = xRowHalves;
constexpr auto yRowWhole = yRowHalves;
constexpr auto yRowPair = yRowHalves;
bool haveAVX2() { return false; }
bool haveAVX512() { return false; }
#endif

int widthLimit = 512;

using xPass = void (*)(const double*, int, const AxisSource*, const AxisContrib*, int, int, double*);
using yPass = void (*)(const double* const*, const AxisContrib*, size_t, double, size_t, uint8_t*);

xPass horizontalPass() { return widthLimit >= 256 && haveAVX2() ? xRowWhole : xRowHalves; }
yPass verticalPass() {
  if (widthLimit >= 512 && haveAVX512()) return yRowPair;
  return widthLimit >= 256 && haveAVX2() ? yRowWhole : yRowHalves;
}

}  // namespace

void limitScalingWidth(int bits) { widthLimit = bits; }

void RegionScaler::scaleX(const RGBA& in, int y0, int y1, int x0, int x1) {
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
  const xPass pass = horizontalPass();
  double* t = tmp.data();
  const size_t width = static_cast<size_t>(x1 - x0);
  for (int y = y0; y < y1; ++y, t += width * 4) {
    const uint8_t* row = in.Pix.data() + static_cast<size_t>(y) * static_cast<size_t>(in.Stride) + static_cast<size_t>(lo) * 4;
    for (size_t n = 0; n < span; ++n) line[n] = static_cast<double>(row[n] * 257);  // exact either way
    pass(line.data(), lo, h.sources.data(), h.contribs.data(), x0, x1, t);
  }
}

void RegionScaler::scaleY(RGBA& out, int y0, int y1, int x0, int x1, int tmpY0) const {
  const size_t width = static_cast<size_t>(x1 - x0);
  const yPass pass = verticalPass();
  std::vector<const double*> rows;
  for (int y = y0; y < y1; ++y) {
    const AxisSource& s = v.sources[static_cast<size_t>(y)];
    rows.clear();
    for (int32_t k = s.i; k < s.j; ++k) rows.push_back(tmp.data() + static_cast<size_t>(v.contribs[k].coord - tmpY0) * width * 4);
    uint8_t* o = out.Pix.data() + static_cast<size_t>(y) * static_cast<size_t>(out.Stride) + static_cast<size_t>(x0) * 4;
    pass(rows.data(), v.contribs.data() + s.i, rows.size(), s.invTotalWeight, width, o);
  }
}

}  // namespace vxo::ui::gfx
