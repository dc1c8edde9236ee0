/*
 * Turns measured paint costs into a timer period with stateless arithmetic: the caller keeps the
 * running averages, and wantedInterval combines them through paceCost before animationInterval
 * applies the limits.
 */
#include "ui/window/pacing.h"

#include <algorithm>

namespace vxo::ui::window {

nanoseconds smoothPaintCost(nanoseconds estimate, nanoseconds sample) {
  if (estimate.count() <= 0) return sample;
  return estimate + (sample - estimate) / 4;
}

double smoothShare(double share, bool rebuilt) { return share + ((rebuilt ? 1.0 : 0.0) - share) * 0.125; }

nanoseconds paceCost(nanoseconds effectCost, nanoseconds fullCost, double rebuildShare) {
  if (effectCost.count() == 0) return fullCost;
  double share = std::clamp(rebuildShare, 0.0, 1.0);
  return effectCost + nanoseconds(static_cast<int64_t>(static_cast<double>(fullCost.count()) * share));
}

milliseconds animationInterval(milliseconds wish, nanoseconds cost) {
  nanoseconds floor = cost * 4;
  // Rounding up keeps painting within its quarter: a 3.1 ms cost gives a 12.4 ms floor, which
  // becomes 13. The idle cap is applied last and wins, so an 80 ms cost gives 250 ms, not 320.
  auto floorMs = std::chrono::ceil<milliseconds>(floor);
  return std::min(std::max(wish, floorMs), milliseconds(kIdleInterval));
}

milliseconds wantedInterval(nanoseconds wish, nanoseconds effectCost, nanoseconds fullCost, double rebuildShare) {
  if (wish.count() <= 0 || wish >= kIdleInterval) return kIdleInterval;
  return animationInterval(std::chrono::duration_cast<milliseconds>(wish),
                           paceCost(effectCost, fullCost, rebuildShare));
}

bool deferRedraw(milliseconds period) { return period.count() > 0 && period < kIdleInterval; }

}  // namespace vxo::ui::window
