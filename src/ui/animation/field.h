// A particles effect in motion: a fixed number of particles falling, rising or drifting
// through an area of the scene, each re-entering at the far side when it leaves (or,
// at the end of a triggered run, leaving for good).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "ui/animation/animator.h"
#include "ui/animation/library.h"
#include "ui/animation/play.h"

namespace vxo::ui::animation {

struct Particle {
  double X = 0, Y = 0;      // top-left corner of its picture, scene pixels
  int Image = 0;            // index of the effect's picture
  double Fall = 0;          // vertical speed, pixels per second (negative rises)
  double Phase = 0;         // sway phase, radians
  double TwinklePhase = 0;  // twinkle phase, radians
  int Frame = 0;            // starting frame in the picture's strip
  bool Active = false;
  int Alpha = 0;  // base opacity, 0 to 255

  bool operator==(const Particle&) const = default;
};

class Field final : public Animator {
 public:
  gfx::Rect Bounds() const override { return bounds_; }
  void Cancel() override { play_.cancel(); }
  void DrawScaled(gfx::Canvas& canvas, double scale) const override;
  void Play() override { play_.request(); }
  void SetVisible(bool visible) override { hidden_ = !visible; }
  bool Tick(TimePoint now) override;
  std::chrono::nanoseconds TickInterval() const override;
  bool Visible() const override { return !hidden_; }

  const std::vector<Particle>& Particles() const { return particles_; }
  // The animation clock, seconds.
  double Elapsed() const { return elapsed_; }
  PlayState State() const { return play_.state; }
  // The opacity a particle is drawn with now, 0 to 255.
  int alphaOf(const Particle& p) const;

 private:
  enum class Placement { Initial, Reentry, Staggered };

  friend std::unique_ptr<Field> NewField(EffectPtr, gfx::Rect, int, std::optional<double>, Random, TimePoint, bool,
                                         std::chrono::nanoseconds);
  Field() = default;

  void spawn(Particle& p, Placement mode);
  void begin(TimePoint now);
  const gfx::RGBA& firstFrame(const Particle& p) const { return (*frames_)[static_cast<size_t>(p.Image)][0]; }
  int frameOf(const Particle& p) const;

  EffectPtr effect_;
  std::shared_ptr<const FrameSet> frames_;  // at scale 1, for the particles' sizes
  gfx::Rect bounds_;
  double wind_ = 0;
  Random rnd_;
  std::vector<Particle> particles_;
  TimePoint last_;
  double elapsed_ = 0;
  bool hidden_ = false;
  PlayControl play_;
  std::chrono::nanoseconds duration_{};
  double playEnd_ = 0;
};

// A field of `effect` over `area` (scene coordinates): `count` particles (0 = the
// effect's count), drifting with `wind` (absent = the effect's wind), drawing from `rnd`
// (empty = a generator seeded with the current time), its clock starting at `start`
// (zero = now). A continuous field starts full, spread over the area; a triggered one
// starts idle and empty, and each Play admits particles for `triggerDuration` (below
// 1 ns = 3 s).
std::unique_ptr<Field> NewField(EffectPtr effect, gfx::Rect area, int count = 0, std::optional<double> wind = {},
                                Random rnd = {}, TimePoint start = {}, bool triggered = false,
                                std::chrono::nanoseconds triggerDuration = {});

}  // namespace vxo::ui::animation
