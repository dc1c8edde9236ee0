// Spawning, moving and drawing the particles of a field.
#include "ui/animation/field.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vxo::ui::animation {

namespace {
// A full turn in radians, the range from which sway and twinkle phases are drawn.
constexpr double kTwoPi = 2 * std::numbers::pi;
// A late tick (after the window was minimised, say) catches up at most this much.
constexpr double kMaxStep = 0.25;
}  // namespace

// Sets everything spawn reads (frames, effect, area, wind, random source) before the first spawn.
// A continuous field is filled here; a triggered one keeps its particles inactive and draws no
// number until begin runs.
std::unique_ptr<Field> NewField(EffectPtr effect, gfx::Rect area, int count, std::optional<double> wind, Random rnd,
                                TimePoint start, bool triggered, std::chrono::nanoseconds triggerDuration) {
  std::unique_ptr<Field> f(new Field());
  // Stays valid after `effect` is moved from, because effect_ then holds the same object.
  const Config& cfg = effect->Config;
  f->frames_ = effect->FrameImages(1);
  f->effect_ = std::move(effect);
  f->bounds_ = area;
  f->wind_ = wind.value_or(cfg.Wind);
  f->rnd_ = detail::orSeeded(std::move(rnd));
  f->particles_.resize(static_cast<size_t>(std::max(0, count > 0 ? count : cfg.Count)));
  f->last_ = detail::orNow(start);
  f->play_ = PlayControl::Triggered(triggered);
  f->duration_ = detail::triggerDuration(triggerDuration);
  if (!triggered) {
    for (Particle& p : f->particles_) f->spawn(p, Field::Placement::Initial);
  }
  return f;
}

// Overwrites p with a newly drawn particle. How many numbers it takes depends on the mode and the
// effect's settings: a plain falling particle takes six at the start and five on re-entry, where y
// is fixed.
void Field::spawn(Particle& p, Placement mode) {
  const Config& cfg = effect_->Config;
  const int pictures = static_cast<int>(frames_->size());
  if (pictures == 0) return;  // nothing to show: the particle stays inactive
  const double L = bounds_.Min.X, T = bounds_.Min.Y, R = bounds_.Max.X, B = bounds_.Max.Y;
  const double W = R - L, H = B - T;

  // The draws below happen in this order whatever the effect, so that a seeded source
  // always gives the same field.
  p = Particle{};
  p.Active = true;
  p.Image = detail::uniformBelow(rnd_, pictures);
  const gfx::RGBA& first = firstFrame(p);
  const double w = first.Width(), h = first.Height();
  p.X = L + rnd_() * W;
  switch (mode) {
    case Placement::Initial:
      // Covers the area plus one picture height above it: with T 20, H 50, h 4 and a draw of 0.5,
      // y is 16 + 27 = 43.
      p.Y = T - h + rnd_() * (H + h);
      break;
    case Placement::Reentry:
      p.Y = cfg.Rises() ? B : T - h;
      break;
    case Placement::Staggered:
      if (cfg.Drifts()) {
        // Named so that a is drawn before b; the x drawn above is discarded here but has still
        // used up a number.
        const double a = rnd_();
        const double b = rnd_();
        p.X = wind_ >= 0 ? L - w - a * W : R + a * W;
        p.Y = T - h + b * (H + h);
      } else if (cfg.Rises()) {
        p.Y = B + rnd_() * H;
      } else {
        p.Y = T - h - rnd_() * H;
      }
      break;
  }
  p.Fall = cfg.Fall.Min + (cfg.Fall.Max - cfg.Fall.Min) * rnd_();
  p.Phase = kTwoPi * rnd_();
  p.Alpha = static_cast<int>(std::lround(255 * (cfg.Opacity.Min + (cfg.Opacity.Max - cfg.Opacity.Min) * rnd_())));
  // DrawScaled narrows the alpha to a byte, so an opacity outside 0 to 1 has to be cut off here.
  p.Alpha = std::clamp(p.Alpha, 0, 255);
  if (cfg.Twinkle.Amplitude > 0) p.TwinklePhase = kTwoPi * rnd_();
  if (cfg.FrameCount() > 1) p.Frame = detail::uniformBelow(rnd_, cfg.FrameCount());
}

void Field::begin(TimePoint now) {
  last_ = now;
  play_.state = PlayState::Running;
  // Measured on the animation clock, which stands still while the field is hidden, so hidden time
  // does not shorten the run.
  playEnd_ = elapsed_ + std::chrono::duration<double>(duration_).count();
  // Particles still finishing an earlier run go on as they are.
  for (Particle& p : particles_) {
    if (!p.Active) spawn(p, Placement::Staggered);
  }
}

// Returns true only when time has passed for the particles. A hidden field leaves last_ alone, so
// the first tick after it is shown sees the whole gap, which kMaxStep then trims.
bool Field::Tick(TimePoint now) {
  if (hidden_) return false;
  switch (play_.state) {
    case PlayState::Idle:
      last_ = now;
      return false;
    case PlayState::Requested:
      begin(now);
      return false;
    default:
      break;
  }
  const double dt = std::chrono::duration<double>(now - last_).count();
  last_ = now;
  if (!(dt > 0)) return false;
  const double s = std::min(dt, kMaxStep);
  elapsed_ += s;
  // Decided before the particles move, so one that leaves in this very tick is retired rather than
  // sent round again.
  if (play_.state == PlayState::Running && elapsed_ >= playEnd_) play_.state = PlayState::Ending;
  const bool ending = play_.state == PlayState::Ending;

  const double L = bounds_.Min.X, T = bounds_.Min.Y, R = bounds_.Max.X, B = bounds_.Max.Y;
  bool anyActive = false;
  for (Particle& p : particles_) {
    if (!p.Active) continue;
    p.Y += p.Fall * s;
    p.X += wind_ * s;
    const gfx::RGBA& first = firstFrame(p);
    const double w = first.Width(), h = first.Height();
    // A drifting particle (fall 0) never leaves vertically.
    const bool leftVertically = (p.Fall > 0 && p.Y >= B) || (p.Fall < 0 && p.Y + h <= T);
    if (leftVertically) {
      if (ending) {
        p.Active = false;
      } else {
        spawn(p, Placement::Reentry);
      }
    } else if (wind_ > 0 && p.X >= R) {
      if (ending) {
        p.Active = false;
      } else {
        p.X = (L - w) + (p.X - R);  // back in at the left, keeping its overshoot
      }
    } else if (wind_ < 0 && p.X < L - w) {
      if (ending) {
        p.Active = false;
      } else {
        // With L 0, w 8 and R 100, an x of -9 is 1 px too far out and becomes 99.
        p.X = R - ((L - w) - p.X);
      }
    }
    anyActive = anyActive || p.Active;
  }
  if (ending && !anyActive) play_.state = PlayState::Idle;
  return true;
}

// A zero interval asks for no ticks; otherwise the faster of the motion and frame rates wins, so
// neither is held back.
std::chrono::nanoseconds Field::TickInterval() const {
  if (hidden_ || play_.state == PlayState::Idle) return {};
  const Config& cfg = effect_->Config;
  double rate = cfg.FPS;
  if (cfg.FrameCount() > 1) rate = std::max(rate, cfg.FrameFPS);
  return detail::perSecond(rate);
}

// The dimming swings between 0 and Amplitude: with alpha 200 and amplitude 0.5, the sine's peak
// leaves 200 × 0.5 = 100.
int Field::alphaOf(const Particle& p) const {
  const Twinkle& tw = effect_->Config.Twinkle;
  if (!(tw.Amplitude > 0) || !(tw.Period > 0)) return p.Alpha;
  const double dim = tw.Amplitude * (0.5 + 0.5 * std::sin(kTwoPi * elapsed_ / tw.Period + p.TwinklePhase));
  return static_cast<int>(std::lround(p.Alpha * std::max(0.0, 1 - dim)));
}

int Field::frameOf(const Particle& p) const {
  const Config& cfg = effect_->Config;
  const int n = cfg.FrameCount();
  if (n <= 1) return 0;
  const auto tick = static_cast<long long>(std::floor(elapsed_ * cfg.FrameFPS));
  // All particles share one clock and differ by their starting frame: with 2 frames at 4 per
  // second, 0.25 s and starting frame 1 give (1 + 1) % 2 = 0.
  return static_cast<int>((tick + p.Frame) % n);
}

void Field::DrawScaled(gfx::Canvas& canvas, double scale) const {
  if (hidden_) return;
  const auto frames = effect_->FrameImages(scale);
  const gfx::Rect clip = scaleRect(bounds_, scale);
  const Sway& sway = effect_->Config.Sway;
  for (const Particle& p : particles_) {
    if (!p.Active) continue;
    double x = p.X;
    // Sway moves the drawing only, not the particle.
    if (sway.Amplitude > 0 && sway.Period > 0) {
      x += sway.Amplitude * std::sin(elapsed_ * kTwoPi / sway.Period + p.Phase);
    }
    const auto& strip = (*frames)[static_cast<size_t>(p.Image)];
    const auto frame = static_cast<size_t>(frameOf(p));
    // Guards the index against a strip holding fewer frames than FrameCount.
    if (frame >= strip.size()) continue;
    const int alpha = alphaOf(p);
    if (alpha <= 0) continue;
    canvas.DrawImageOverOpaque(strip[frame], static_cast<int>(std::lround(x * scale)),
                               static_cast<int>(std::lround(p.Y * scale)), clip, static_cast<uint8_t>(alpha));
  }
}

}  // namespace vxo::ui::animation
