// The rules an effect's settings obey, checked in a fixed order so that the first broken
// one is reported. Comparisons are written so that a value that is not a number fails.
#include "base/fmt.h"
#include "ui/animation/config.h"

namespace vxo::ui::animation {
namespace {

// Later checks lean on earlier ones, so their order matters for more than which message is given.
Result<void> validateParticles(const Config& c) {
  if (!(c.Count >= 1 && c.Count <= kMaxCount)) {
    return Fail(Errorf("count must be between 1 and %d, got %d", kMaxCount, c.Count));
  }
  if (!(c.FPS >= 1 && c.FPS <= kMaxFPS)) return Fail(Errorf("fps must be between 1 and %d, got %v", kMaxFPS, c.FPS));

  const Range& fall = c.Fall;
  if (!(fall.Min <= fall.Max)) {
    return Fail(Errorf("fall.max must be at least fall.min, got %v < %v", fall.Max, fall.Min));
  }
  // With min ≤ max already known, this is the one way the signs can differ, as in -5 to 10.
  if (fall.Min < 0 && fall.Max > 0) {
    return Fail(
        Errorf("fall.min and fall.max must not have opposite signs: particles either fall (positive) or rise "
               "(negative), got %v and %v",
               fall.Min, fall.Max));
  }
  if (c.Drifts() && c.Wind == 0) {
    return Fail(
        Error("fall.min and fall.max are both 0 and wind is 0, so nothing would move: give a fall speed, "
              "or a wind for particles that drift sideways"));
  }
  // A range touching 0 on one side would leave some particles standing still.
  if (!c.Drifts() && !((fall.Min > 0 && fall.Max > 0) || (fall.Min < 0 && fall.Max < 0))) {
    return Fail(
        Errorf("fall.min and fall.max must both be above 0 (falling) or both below 0 (rising), or both 0 "
               "for a drift, so every particle moves: got %v and %v",
               fall.Min, fall.Max));
  }

  if (!(c.Sway.Amplitude >= 0)) return Fail(Errorf("sway.amplitude must not be negative, got %v", c.Sway.Amplitude));
  // The period matters only once there is an amplitude; with amplitude 0 it is not checked at all.
  if (c.Sway.Amplitude > 0 && !(c.Sway.Period > 0)) {
    return Fail(Errorf("sway.period must be greater than 0 when sway.amplitude is set, got %v", c.Sway.Period));
  }
  if (!(c.Twinkle.Amplitude >= 0 && c.Twinkle.Amplitude <= 1)) {
    return Fail(Errorf("twinkle.amplitude must be between 0 and 1, got %v", c.Twinkle.Amplitude));
  }
  if (c.Twinkle.Amplitude > 0 && !(c.Twinkle.Period > 0)) {
    return Fail(
        Errorf("twinkle.period must be greater than 0 when twinkle.amplitude is set, got %v", c.Twinkle.Period));
  }

  // Together the three opacity checks give 0 < min ≤ max ≤ 1, so 0.2 to 0.8 passes and 0 to 0.8
  // does not.
  if (!(c.Opacity.Min > 0)) return Fail(Errorf("opacity.min must be greater than 0, got %v", c.Opacity.Min));
  if (!(c.Opacity.Max <= 1)) return Fail(Errorf("opacity.max must not exceed 1, got %v", c.Opacity.Max));
  if (!(c.Opacity.Min <= c.Opacity.Max)) {
    return Fail(Errorf("opacity.max must be at least opacity.min, got %v < %v", c.Opacity.Max, c.Opacity.Min));
  }

  // 0 gets through as well and is handled like a single frame in the checks below.
  if (c.Frames < 0 || c.Frames > kMaxFrames) {
    return Fail(Errorf("frames must be between 1 and %d, got %d", kMaxFrames, c.Frames));
  }
  if (c.Frames > 1 && !(c.FrameFPS > 0 && c.FrameFPS <= kMaxFPS)) {
    return Fail(
        Errorf("frameFps must be above 0 and at most %d when frames is more than 1, got %v", kMaxFPS, c.FrameFPS));
  }
  // A frame rate without a strip is reported rather than ignored: frames 1 with frameFps 12 fails.
  if (c.Frames <= 1 && c.FrameFPS != 0) {
    return Fail(Errorf("frameFps only applies when frames is more than 1 (a picture cut into a strip), got frames %d",
                       c.Frames));
  }
  return {};
}

// The first particle setting a flash carries, or nullptr.
const char* particleSetting(const Config& c) {
  // A pair counts as set when either half is non-zero, so a sway period without an amplitude is
  // enough.
  auto set = [](double a, double b) { return a != 0 || b != 0; };
  // Settings are recognised by a non-zero value, so one written out as 0 passes as absent. With
  // several set, the first in this order is named.
  if (c.Count != 0) return "count";
  if (set(c.Fall.Min, c.Fall.Max)) return "fall";
  if (set(c.Sway.Amplitude, c.Sway.Period)) return "sway";
  if (c.Wind != 0) return "wind";
  if (set(c.Opacity.Min, c.Opacity.Max)) return "opacity";
  if (set(c.Twinkle.Amplitude, c.Twinkle.Period)) return "twinkle";
  if (c.Frames != 0) return "frames";
  if (c.FrameFPS != 0) return "frameFps";
  return nullptr;
}

Result<void> validateFlash(const Config& c) {
  // An absent fps (0) means the flash's own default.
  if (c.FPS != 0 && !(c.FPS >= 1 && c.FPS <= kMaxFPS)) {
    return Fail(Errorf("fps must be between 1 and %d, got %v", kMaxFPS, c.FPS));
  }
  // Comes before the check for the block, so an effect of this kind with a count and no flash
  // block is told about the count.
  if (const char* key = particleSetting(c)) return Fail(Errorf("%s does not apply to a flash", key));
  if (!c.Flash) return Fail(Errorf("an effect of kind %q needs a flash block", kKindFlash));

  const FlashConfig& f = *c.Flash;
  // With min above 0 and max no smaller, the wait that Flash::interval draws between them is above
  // 0 too.
  if (!(f.Every.Min > 0)) return Fail(Errorf("flash.every.min must be greater than 0, got %v", f.Every.Min));
  if (!(f.Every.Min <= f.Every.Max)) {
    return Fail(Errorf("flash.every.max must be at least flash.every.min, got %v < %v", f.Every.Max, f.Every.Min));
  }
  // Flash::Intensity divides by the duration and stays at 0 without a positive one, so the flash
  // would never show.
  if (!(f.Duration > 0)) return Fail(Errorf("flash.duration must be greater than 0, got %v", f.Duration));
  if (!(f.Opacity > 0 && f.Opacity <= 1)) {
    return Fail(Errorf("flash.opacity must be above 0 and at most 1, got %v", f.Opacity));
  }
  // The colour is parsed here only for its error. NewFlash falls back to white without a word, so
  // this is where a bad colour gets reported.
  if (auto color = f.RGBA(); !color) return Fail(color);
  return {};
}

}  // namespace

// A missing kind means particles. A flash block on such an effect is refused before its particle
// settings are looked at, and an unknown kind fails without further checks.
Result<void> Config::Validate() const {
  if (IsFlash()) return validateFlash(*this);
  if (Kind.empty() || Kind == kKindParticles) {
    if (Flash) return Fail(Errorf("flash only belongs on an effect whose kind is %q", kKindFlash));
    return validateParticles(*this);
  }
  return Fail(Errorf("kind must be %q or %q, got %q", kKindParticles, kKindFlash, Kind));
}

}  // namespace vxo::ui::animation
