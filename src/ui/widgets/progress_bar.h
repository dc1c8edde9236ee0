// A progress bar drawn from two colours (an outline and a fill) or from art: a track, a
// fill of start cap, tiled middle and end cap, and an overlay.
#pragma once

#include <memory>

#include "ui/widgets/base.h"

namespace vxo::ui::widgets {

// Any piece may be null; a bar is drawn from art when it has a FillMiddle.
struct ProgressImages {
  Image Track = nullptr, FillStart = nullptr, FillMiddle = nullptr, FillEnd = nullptr, Overlay = nullptr;
};

class ProgressBar : public Base {
 public:
  explicit ProgressBar(gfx::Rect bounds) : Base(bounds) {}

  void Draw(gfx::Canvas& canvas) const override;
  // Stores the filled share (above 1 becomes 1, negative becomes −1: no value yet);
  // true only when the filled width in pixels or the presence of a value changed.
  bool SetFraction(double x);
  double Fraction() const { return fraction_; }
  gfx::Color FillColor() const { return fill_; }
  gfx::Color BorderColor() const { return border_; }
  void SetColors(gfx::Color fill, gfx::Color border) {
    fill_ = fill;
    border_ = border;
  }
  // `fillArea`: where the fill goes, in scene pixels.
  void SetImages(ProgressImages images, gfx::Rect fillArea) {
    images_ = std::move(images);
    fillArea_ = fillArea;
  }

 private:
  bool fromImages() const { return images_.FillMiddle != nullptr; }
  // The fraction's filled width over the fill area (art) or the bounds (colours).
  int filledWidth(double fraction) const;
  void drawFill(gfx::Canvas& canvas, int w) const;

  double fraction_ = -1;
  gfx::Color fill_{0x52, 0xAA, 0xD3, 0xFF};
  gfx::Color border_{0xD6, 0xD6, 0xD6, 0xFF};
  ProgressImages images_;
  gfx::Rect fillArea_;
};

std::shared_ptr<ProgressBar> NewProgressBar(gfx::Rect bounds);

}  // namespace vxo::ui::widgets
