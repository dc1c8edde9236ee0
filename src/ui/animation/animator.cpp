// Rectangle scaling and the small helpers both effects share.
#include "ui/animation/animator.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace vxo::ui::animation {

// The closure owns its engine, so copying the returned Random copies the state too: both copies
// then deliver the same numbers.
Random SeededRandom(uint64_t seed) {
  return [gen = std::mt19937_64(seed)]() mutable {
    // 53 random bits: every value below 1, as a double holds them exactly.
    return static_cast<double>(gen() >> 11) * 0x1.0p-53;
  };
}

gfx::Rect scaleRect(const gfx::Rect& r, double scale) {
  if (scale == 1) return r;
  auto s = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
  int x0 = s(r.Min.X), y0 = s(r.Min.Y), x1 = s(r.Max.X), y1 = s(r.Max.Y);
  // A negative scale swaps the corners: X from 2 to 6 at -1 becomes -2 and -6, stored as -6 and
  // -2.
  return {{std::min(x0, x1), std::min(y0, y1)}, {std::max(x0, x1), std::max(y0, y1)}};
}

namespace detail {

int uniformBelow(const Random& rnd, int n) {
  double u = rnd();
  // With 0.0 as its first argument, std::max also turns a NaN draw into 0; the clamp below keeps a
  // draw of 1 from yielding n.
  int i = static_cast<int>(std::floor(std::max(0.0, u) * n));
  return std::clamp(i, 0, n - 1);
}

std::chrono::nanoseconds perSecond(double rate) {
  // The negated test sends NaN to 30 as well, along with 0 and negative rates; 30 gives 33333334
  // ns.
  if (!(rate > 0)) rate = 30;
  return std::chrono::nanoseconds(static_cast<int64_t>(std::ceil(1e9 / rate)));
}

Random orSeeded(Random rnd) {
  if (rnd) return rnd;
  auto ns = std::chrono::system_clock::now().time_since_epoch();
  return SeededRandom(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(ns).count()));
}

TimePoint orNow(TimePoint start) { return start == TimePoint{} ? Clock::now() : start; }

std::chrono::nanoseconds triggerDuration(std::chrono::nanoseconds d) {
  return d < std::chrono::nanoseconds(1) ? std::chrono::seconds(3) : d;
}

}  // namespace detail

}  // namespace vxo::ui::animation
