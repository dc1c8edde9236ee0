// Internal to the window: how often the repaint timer fires. The period follows the
// scene's wish, but never lets painting take more than about a quarter of the interface
// thread, and never exceeds the idle period of 250 ms.
#pragma once

#include <chrono>

namespace vxo::ui::window {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

inline constexpr milliseconds kIdleInterval{250};

// A running estimate of a paint's cost: the first sample (an estimate of 0 or less)
// is taken as it is; later ones move it a quarter of the way.
nanoseconds smoothPaintCost(nanoseconds estimate, nanoseconds sample);

// The running share of timer paints that re-rendered the scene's layers.
double smoothShare(double share, bool rebuilt);

// The cost of one frame: the full cost until an effects-only paint was measured, then
// the effects-only cost plus the full cost times the share of rebuilding paints.
nanoseconds paceCost(nanoseconds effectCost, nanoseconds fullCost, double rebuildShare);

// The period for a wish of `wish` whole milliseconds at `cost` per frame: at least four
// times the cost (rounded up to a whole millisecond), at most the idle period.
milliseconds animationInterval(milliseconds wish, nanoseconds cost);

// The timer period: the idle period when the scene wishes for nothing (0 or less) or
// for 250 ms or more, otherwise animationInterval of the wish truncated to milliseconds.
milliseconds wantedInterval(nanoseconds wish, nanoseconds effectCost, nanoseconds fullCost, double rebuildShare);

// Whether a redraw request may wait for the next tick: the timer runs faster than idle.
bool deferRedraw(milliseconds period);

}  // namespace vxo::ui::window
