// A picture strip played in a loop: the frames lie side by side in one sheet and each
// shows for one period.
#pragma once

#include <chrono>
#include <memory>

#include "ui/widgets/base.h"

namespace vxo::ui::widgets {

class Sprite : public Base, public Ticker, public TickPacer {
 public:
  // `frames` at least 1; `fps` above 0 (otherwise the first frame stays).
  Sprite(Image sheet, gfx::Rect bounds, int frames, double fps, TimePoint started);

  void Draw(gfx::Canvas& canvas) const override;
  // Shows the frame for `now`; true when it changed. A hidden sprite does not move.
  bool Tick(TimePoint now) override;
  // The period while visible, 0 while hidden.
  std::chrono::nanoseconds TickInterval() const override;

  int Current() const { return current_; }
  std::chrono::nanoseconds Period() const { return period_; }
  // One frame's rectangle relative to the sheet's corner.
  gfx::Rect Frame() const { return frame_; }

 private:
  Image sheet_;
  int frames_;
  gfx::Rect frame_;
  std::chrono::nanoseconds period_;
  TimePoint started_;
  int current_ = 0;
};

// The sheet's width must divide by `frames` (layouts with other sheets are refused
// before this); the clock starts at `started`.
std::shared_ptr<Sprite> NewSprite(Image sheet, gfx::Rect bounds, int frames, double fps,
                                  TimePoint started = Clock::now());

}  // namespace vxo::ui::widgets
