// The timing and drawing of flashes.
#include "ui/animation/flash.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vxo::ui::animation {

namespace {
constexpr double kMaxStep = 0.25;  // the most a late tick catches up, seconds
constexpr gfx::Color kWhite{255, 255, 255, 255};
}  // namespace

std::unique_ptr<Flash> NewFlash(EffectPtr effect, gfx::Rect area, int, std::optional<double>, Random rnd,
                                TimePoint start, bool triggered, std::chrono::nanoseconds triggerDuration) {
  std::unique_ptr<Flash> f(new Flash());
  const Config& cfg = effect->Config;
  // A loaded flash always has a valid block; without one it simply never lights.
  f->cfg_ = cfg.Flash.value_or(FlashConfig{});
  auto color = f->cfg_.RGBA();
  f->color_ = color ? *color : kWhite;
  // An fps of 0, which validation allows for a flash, becomes 30 here, so perSecond is never
  // handed 0.
  f->fps_ = cfg.FPS > 0 ? cfg.FPS : 30;
  f->bounds_ = area;
  f->rnd_ = detail::orSeeded(std::move(rnd));
  f->last_ = detail::orNow(start);
  f->play_ = PlayControl::Triggered(triggered);
  f->duration_ = detail::triggerDuration(triggerDuration);
  // Comes after cfg_ and rnd_ are set, since interval() reads both.
  f->next_ = f->interval();
  return f;
}

// Maps one draw linearly onto the Every range: with 4 to 9 s, a draw of 0.2 gives 4 + 5 × 0.2 = 5
// s.
double Flash::interval() { return cfg_.Every.Min + (cfg_.Every.Max - cfg_.Every.Min) * rnd_(); }

// Half a sine wave over the flash's duration: with 0.35 s and opacity 0.55, 0.175 s in gives t =
// 0.5 and the full 0.55.
double Flash::Intensity() const {
  if (!lit() || !(cfg_.Duration > 0)) return 0;
  const double t = (clock_ - flashStart_) / cfg_.Duration;
  if (!(t > 0 && t < 1)) return 0;
  return std::sin(std::numbers::pi * t) * cfg_.Opacity;
}

bool Flash::Tick(TimePoint now) {
  // last_ stays put while hidden, so the first tick after showing sees the whole gap and kMaxStep
  // cuts it down.
  if (hidden_) return false;
  switch (play_.state) {
    case PlayState::Idle:
      // Moving last_ along keeps the idle time out of the next run.
      last_ = now;
      return false;
    case PlayState::Requested:
      last_ = now;
      play_.state = PlayState::Running;
      // The end is set on the animation clock, so time spent hidden does not use up the run.
      playEnd_ = clock_ + std::chrono::duration<double>(duration_).count();
      next_ = clock_;  // a played flash lights at once
      return false;
    default:
      break;
  }
  const double dt = std::chrono::duration<double>(now - last_).count();
  last_ = now;
  if (!(dt > 0)) return false;
  const double before = Intensity();
  clock_ += std::min(dt, kMaxStep);

  // The finished flash is cleared before the checks below, so a run that is over can go idle in
  // this same tick.
  if (lit() && clock_ - flashStart_ >= cfg_.Duration) {
    flashStart_ = -1;
    next_ = clock_ + interval();
  }
  if (play_.state == PlayState::Running && clock_ >= playEnd_) play_.state = PlayState::Ending;
  if (!lit()) {
    if (play_.state == PlayState::Ending) {
      play_.state = PlayState::Idle;
    } else if (clock_ >= next_) {
      flashStart_ = next_;  // a late tick joins the flash part-way rather than shifting it
    }
  }
  return Intensity() != before;
}

std::chrono::nanoseconds Flash::TickInterval() const {
  using std::chrono::nanoseconds;
  if (hidden_ || play_.state == PlayState::Idle) return {};
  if (lit() || play_.state == PlayState::Requested || play_.state == PlayState::Ending) {
    return detail::perSecond(fps_);
  }
  // Between flashes nothing changes until the next one (or the run's end).
  double until = next_;
  if (play_.state == PlayState::Running) until = std::min(until, playEnd_);
  // Rounded up so the wake-up does not fall short of the moment waited for.
  const double ns = std::ceil((until - clock_) * 1e9);
  constexpr double kMin = 1e6;  // 1 ms
  return nanoseconds(static_cast<int64_t>(std::max(ns, kMin)));
}

void Flash::DrawScaled(gfx::Canvas& canvas, double scale) const {
  if (hidden_) return;
  const double b = Intensity();
  if (!(b > 0)) return;
  const auto strength = static_cast<uint8_t>(std::clamp<long>(std::lround(b * 255), 0, 255));
  canvas.TintOverOpaque(scaleRect(bounds_, scale), color_, strength);
}

}  // namespace vxo::ui::animation
