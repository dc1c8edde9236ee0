// Internal to the animation tests: small effects made in memory, a random source that
// replays chosen values, and opaque canvases to draw on.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "ui/animation/animator.h"
#include "ui/animation/library.h"
#include "ui/gfx/canvas.h"

namespace vxo::ui::animation::testing {

// An opaque w × h picture of one colour.
inline gfx::RGBA square(int w, int h, gfx::Color c) {
  auto img = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, w, h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) img.Set(x, y, c);
  }
  return img;
}

inline EffectPtr makeEffect(Config cfg, std::vector<gfx::RGBA> pictures) {
  return std::make_shared<const Effect>("test", std::move(cfg), std::move(pictures));
}

// Hands out the given values in order, then 0.5; counts every draw.
class Replay {
 public:
  explicit Replay(std::vector<double> values) : state_(std::make_shared<State>(State{std::move(values), 0})) {}
  Random Source() const {
    return [s = state_] {
      const size_t i = s->draws++;
      return i < s->values.size() ? s->values[i] : 0.5;
    };
  }
  size_t Draws() const { return state_->draws; }

 private:
  struct State {
    std::vector<double> values;
    size_t draws;
  };
  std::shared_ptr<State> state_;
};

// An opaque black canvas.
inline gfx::Canvas blackCanvas(int w, int h) {
  gfx::Canvas c = gfx::NewCanvas(w, h);
  c.FillRect(c.Bounds(), {0, 0, 0, 255});
  return c;
}

inline bool allBlack(const gfx::Canvas& c) {
  for (int y = 0; y < c.Height(); ++y) {
    for (int x = 0; x < c.Width(); ++x) {
      if (c.At(x, y) != gfx::Color{0, 0, 0, 255}) return false;
    }
  }
  return true;
}

// A fixed starting instant, so that ticks are exact offsets from it.
inline const TimePoint kT0 = TimePoint{} + std::chrono::hours(1);

inline TimePoint at(double seconds) {
  return kT0 + std::chrono::round<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

}  // namespace vxo::ui::animation::testing
