/*
 * Turns a fraction into a whole number of filled pixels and paints that width, either as coloured
 * rectangles or as tiled art between two caps. SetFraction and Draw share the same width
 * calculation, so a reported change matches what is painted.
 */
#include "ui/widgets/progress_bar.h"

#include <algorithm>
#include <utility>

namespace vxo::ui::widgets {

int ProgressBar::filledWidth(double fraction) const {
  // Written as a negation so that NaN, like −1 and 0, gives no width.
  if (!(fraction > 0)) return 0;
  int width = fromImages() ? fillArea_.Dx() : bounds_.Dx();
  return static_cast<int>(fraction * width);
}

bool ProgressBar::SetFraction(double x) {
  if (x > 1) x = 1;
  if (!(x >= 0)) x = -1;  // NaN counts as no value
  // An unreported value is not stored: on 100 pixels, 0.504 after 0.5 leaves 0.5 in place.
  if (filledWidth(x) == filledWidth(fraction_) && (x < 0) == (fraction_ < 0)) return false;
  fraction_ = x;
  return true;
}

void ProgressBar::Draw(gfx::Canvas& canvas) const {
  if (hidden_) return;
  int w = filledWidth(fraction_);
  if (!fromImages()) {
    canvas.StrokeRect(bounds_, border_);
    gfx::Rect inner{{bounds_.Min.X + 1, bounds_.Min.Y + 1}, {bounds_.Max.X - 1, bounds_.Max.Y - 1}};
    if (w >= 1 && !inner.Empty())
      canvas.FillRect({inner.Min, {inner.Min.X + std::min(w, inner.Dx()), inner.Max.Y}}, fill_);
    return;
  }
  if (images_.Track) canvas.DrawImageCentered(*images_.Track, bounds_);
  if (w > 0) drawFill(canvas, w);
  if (images_.Overlay) canvas.DrawImageCentered(*images_.Overlay, bounds_);
}

void ProgressBar::drawFill(gfx::Canvas& canvas, int w) const {
  const gfx::Rect& a = fillArea_;
  gfx::Rect f{a.Min, {a.Min.X + w, a.Max.Y}};
  auto top = [&](const gfx::RGBA& img) { return a.Min.Y + (a.Dy() - img.Height()) / 2; };
  const Image &start = images_.FillStart, &mid = images_.FillMiddle, &end = images_.FillEnd;

  int left = a.Min.X + (start ? start->Width() : 0);
  int endLeft = f.Max.X - (end ? end->Width() : 0);
  int right = endLeft;
  // On a short fill the caps cross: area 1 to 11, width 2 and caps of 2 and 1 give left 3, right
  // 2.
  if (left > right) std::swap(left, right);
  gfx::Rect strip = gfx::Rect{{left, a.Min.Y}, {right, a.Max.Y}}.Intersect(f);
  if (!strip.Empty() && mid->Width() > 0)
    for (int x = strip.Min.X; x < strip.Max.X; x += mid->Width()) canvas.DrawImageClipped(*mid, x, top(*mid), strip);
  // The caps come after the tiles and so cover them where they overlap.
  if (start) canvas.DrawImageClipped(*start, a.Min.X, top(*start), f);
  if (end) canvas.DrawImageClipped(*end, endLeft, top(*end), f);
}

std::shared_ptr<ProgressBar> NewProgressBar(gfx::Rect bounds) { return std::make_shared<ProgressBar>(bounds); }

}  // namespace vxo::ui::widgets
