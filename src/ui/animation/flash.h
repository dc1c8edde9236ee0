// A flash effect in motion: now and then the area is tinted towards a colour, rising
// smoothly to the configured strength and fading back.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "ui/animation/animator.h"
#include "ui/animation/config.h"
#include "ui/animation/library.h"
#include "ui/animation/play.h"

namespace vxo::ui::animation {

class Flash final : public Animator {
 public:
  gfx::Rect Bounds() const override { return bounds_; }
  void Cancel() override { play_.cancel(); }
  void DrawScaled(gfx::Canvas& canvas, double scale) const override;
  void Play() override { play_.request(); }
  void SetVisible(bool visible) override { hidden_ = !visible; }
  bool Tick(TimePoint now) override;
  std::chrono::nanoseconds TickInterval() const override;
  bool Visible() const override { return !hidden_; }

  // The brightness now: 0 between flashes, up to the configured opacity at the middle
  // of a flash.
  double Intensity() const;
  // The animation clock, the clock value of the next flash and of the lit flash's start
  // (-1 when none is lit), seconds.
  double Clock() const { return clock_; }
  double Next() const { return next_; }
  double FlashStart() const { return flashStart_; }
  PlayState State() const { return play_.state; }

 private:
  friend std::unique_ptr<Flash> NewFlash(EffectPtr, gfx::Rect, int, std::optional<double>, Random, TimePoint, bool,
                                         std::chrono::nanoseconds);
  Flash() = default;

  double interval();
  bool lit() const { return flashStart_ >= 0; }

  FlashConfig cfg_;
  gfx::Color color_;
  double fps_ = 30;
  gfx::Rect bounds_;
  Random rnd_;
  bool hidden_ = false;
  TimePoint last_;
  double clock_ = 0;
  double next_ = 0;
  double flashStart_ = -1;
  PlayControl play_;
  std::chrono::nanoseconds duration_{};
  double playEnd_ = 0;
};

// A flash of `effect` over `area`, with the arguments of NewField (the count and wind
// have no meaning for a flash and are ignored). The first flash comes after one random
// interval; a triggered flash starts idle and flashes at once when played.
std::unique_ptr<Flash> NewFlash(EffectPtr effect, gfx::Rect area, int count = 0, std::optional<double> wind = {},
                                Random rnd = {}, TimePoint start = {}, bool triggered = false,
                                std::chrono::nanoseconds triggerDuration = {});

}  // namespace vxo::ui::animation
