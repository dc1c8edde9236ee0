/*
 * Plays a strip of frames by working out the frame from the time since the start, not by counting
 * ticks, so late or missed ticks cause no drift. Tick stores the frame number that Draw then uses.
 */
#include "ui/widgets/sprite.h"

#include <algorithm>
#include <cmath>

namespace vxo::ui::widgets {

Sprite::Sprite(Image sheet, gfx::Rect bounds, int frames, double fps, TimePoint started)
    : Base(bounds), sheet_(std::move(sheet)), frames_(std::max(frames, 1)), started_(started) {
  int w = sheet_ ? sheet_->Width() / frames_ : 0;
  int h = sheet_ ? sheet_->Height() : 0;
  frame_ = gfx::Rect::XYWH(0, 0, w, h);
  period_ = fps > 0 ? std::chrono::nanoseconds(std::llround(1e9 / fps)) : std::chrono::nanoseconds::zero();
}

bool Sprite::Tick(TimePoint now) {
  if (hidden_ || period_ <= std::chrono::nanoseconds::zero()) return false;
  auto periods = (now - started_) / period_;
  // The remainder keeps its sign, so negative times need the extra step: −1 % 4 is −1, plus 4 is
  // 3.
  int frame = static_cast<int>(((periods % frames_) + frames_) % frames_);
  if (frame == current_) return false;
  current_ = frame;
  return true;
}

std::chrono::nanoseconds Sprite::TickInterval() const { return hidden_ ? std::chrono::nanoseconds::zero() : period_; }

void Sprite::Draw(gfx::Canvas& canvas) const {
  if (hidden_ || !sheet_ || frame_.Empty()) return;
  int fw = frame_.Dx(), fh = frame_.Dy();
  // The same placement as DrawImageCentered of the cut-out frame.
  int x = bounds_.Min.X + (bounds_.Dx() - fw) / 2;
  int y = bounds_.Min.Y + (bounds_.Dy() - fh) / 2;
  // Shifts the whole sheet left and clips it to one frame: frame 2 at width 2 shifts by 4.
  canvas.DrawImageClipped(*sheet_, x - current_ * fw, y, gfx::Rect::XYWH(x, y, fw, fh));
}

std::shared_ptr<Sprite> NewSprite(Image sheet, gfx::Rect bounds, int frames, double fps, TimePoint started) {
  return std::make_shared<Sprite>(std::move(sheet), bounds, frames, fps, started);
}

}  // namespace vxo::ui::widgets
