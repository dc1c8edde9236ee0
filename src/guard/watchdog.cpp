/*
 * Runs one loop that posts a heartbeat, then compares the age of the last one that ran with the
 * threshold. The heartbeat stores its time in a shared atomic, the only link between the two
 * threads. The stalled flag turns the repeated comparison into one OnStall and one OnRecover per
 * freeze.
 */
#include "guard/watchdog.h"

#include "guard/stack.h"

namespace vxo::guard {

void Watchdog::Run(const Context& stop) {
  using Clock = std::chrono::steady_clock;  // a wall-clock change must not fake a stall
  const Duration interval = Interval > Duration::zero() ? Interval : std::chrono::seconds(5);
  const Duration threshold = Threshold > Duration::zero() ? Threshold : std::chrono::seconds(30);
  // Shared with the posted closures, which may run after Run returned.
  auto lastBeat = std::make_shared<std::atomic<int64_t>>(Clock::now().time_since_epoch().count());

  bool stalled = false;
  int64_t beatAtStall = 0;
  Clock::time_point next = Clock::now() + interval;
  while (true) {
    if (stop.Wait(next - Clock::now())) return;
    next += interval;
    if (Post) {
      Post([lastBeat, posted = Clock::now(), onBeat = OnBeat] {
        const Clock::time_point ran = Clock::now();
        lastBeat->store(ran.time_since_epoch().count());
        if (onBeat) onBeat(ran - posted);
      });
    }
    // A heartbeat may run between these two reads. The difference is signed, so it then turns
    // slightly negative and counts as healthy.
    int64_t now = Clock::now().time_since_epoch().count();
    int64_t beat = lastBeat->load();
    Duration since(now - beat);
    if (!stalled) {
      if (since > threshold) {
        stalled = true;
        // Kept so that OnRecover reports the time since the last heartbeat before the stall,
        // including the threshold that passed before detection.
        beatAtStall = beat;
        if (OnStall) OnStall(since, DumpAllStacks());
      }
    } else if (since <= threshold) {
      stalled = false;
      if (OnRecover) OnRecover(Duration(now - beatAtStall));
    }
  }
}

}  // namespace vxo::guard
