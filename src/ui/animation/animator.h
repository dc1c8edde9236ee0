// What the main view and the frame composer see of an ambient effect in motion: it is
// shown, hidden, triggered, ticked with the current time and drawn at a display scale,
// and it says how soon it wants its next tick.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "ui/gfx/canvas.h"
#include "ui/gfx/image.h"

namespace vxo::ui::animation {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

// A source of uniform numbers in [0, 1), one per call. Effects draw from it in a fixed
// order, so a seeded source gives the same animation every time.
using Random = std::function<double()>;

// A generator seeded with `seed`.
Random SeededRandom(uint64_t seed);

class Animator {
 public:
  virtual ~Animator() = default;

  // The area in scene coordinates.
  virtual gfx::Rect Bounds() const = 0;
  // Takes back a Play that no tick has acted on yet.
  virtual void Cancel() = 0;
  // DrawScaled at scale 1.
  void Draw(gfx::Canvas& canvas) const { DrawScaled(canvas, 1); }
  // Draws onto a canvas whose pixels are the scene's scaled by `scale`.
  virtual void DrawScaled(gfx::Canvas& canvas, double scale) const = 0;
  // Starts a triggered effect at the next tick; a continuous one ignores it.
  virtual void Play() = 0;
  // Hiding freezes the effect: no ticks wanted, nothing drawn, its clock stopped.
  virtual void SetVisible(bool visible) = 0;
  // Advances the effect's clock to `now`; true when the picture changed.
  virtual bool Tick(TimePoint now) = 0;
  // How soon the next tick is wanted; 0 when none is.
  virtual std::chrono::nanoseconds TickInterval() const = 0;
  virtual bool Visible() const = 0;
};

// The rectangle with each coordinate multiplied by `scale` and rounded half away from
// zero (the same rectangle for a scale of exactly 1), its corners put back in order.
gfx::Rect scaleRect(const gfx::Rect& r, double scale);

// Internal helpers shared by the effects.
namespace detail {
// A uniform integer below n (n > 0) from one draw.
int uniformBelow(const Random& rnd, int n);
// One second divided by `rate`, rounded up to whole nanoseconds.
std::chrono::nanoseconds perSecond(double rate);
// A source seeded with the current time when `rnd` is empty.
Random orSeeded(Random rnd);
// `start`, or the current time for the zero time.
TimePoint orNow(TimePoint start);
// The trigger duration, 3 s when below 1 ns.
std::chrono::nanoseconds triggerDuration(std::chrono::nanoseconds d);
}  // namespace detail

}  // namespace vxo::ui::animation
