// Widgets the views add to the controls: a plain picture, and an ambient effect standing
// in a view's drawing order. Neither is interactive; both can be shown and hidden.
#pragma once

#include <memory>

#include "ui/animation/animator.h"
#include "ui/widgets/base.h"

namespace vxo::ui::views {

// Something a view shows and hides by phase or by its state.
class Showable {
 public:
  virtual ~Showable() = default;
  virtual void SetVisible(bool on) = 0;
};

// Shows or hides any widget that can be shown and hidden (controls and Showables).
void SetShown(widgets::Widget& w, bool on);

// A picture drawn centred in its bounds at its own size.
class Picture final : public widgets::Widget, public Showable {
 public:
  Picture(widgets::Image img, gfx::Rect bounds) : img_(std::move(img)), bounds_(bounds) {}

  gfx::Rect Bounds() const override { return bounds_; }
  void Draw(gfx::Canvas& canvas) const override {
    if (!hidden_ && img_) canvas.DrawImageCentered(*img_, bounds_);
  }
  bool Visible() const override { return !hidden_; }
  void SetVisible(bool on) override { hidden_ = !on; }
  void SetImage(widgets::Image img) { img_ = std::move(img); }
  const widgets::Image& Image() const { return img_; }

 private:
  widgets::Image img_;
  gfx::Rect bounds_;
  bool hidden_ = false;
};

// An ambient effect (a particle field or a flash) as a widget of a view.
class EffectWidget final : public widgets::Widget, public widgets::Ticker, public widgets::TickPacer, public Showable {
 public:
  explicit EffectWidget(std::unique_ptr<animation::Animator> a) : a_(std::move(a)) {}

  animation::Animator& Effect() const { return *a_; }

  gfx::Rect Bounds() const override { return a_->Bounds(); }
  void Draw(gfx::Canvas& canvas) const override { a_->Draw(canvas); }
  bool Visible() const override { return a_->Visible(); }
  void SetVisible(bool on) override { a_->SetVisible(on); }
  bool Tick(widgets::TimePoint now) override { return a_->Tick(now); }
  std::chrono::nanoseconds TickInterval() const override { return a_->TickInterval(); }

 private:
  std::unique_ptr<animation::Animator> a_;
};

}  // namespace vxo::ui::views
