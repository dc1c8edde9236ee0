// The controls every view is assembled from: what a widget is, what the pointer and the
// keyboard can do with it, the optional capabilities a container looks for at run time,
// and the state all controls share.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "ui/gfx/canvas.h"
#include "ui/gfx/image.h"
#include "ui/gfx/input.h"

namespace vxo::ui::widgets {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

// A picture a widget draws; art is shared between widgets, and null means none.
using Image = std::shared_ptr<const gfx::RGBA>;

// Anything drawn in a view, in scene pixels.
class Widget {
 public:
  virtual ~Widget() = default;
  // Left and top inclusive, right and bottom exclusive.
  virtual gfx::Rect Bounds() const = 0;
  virtual void Draw(gfx::Canvas& canvas) const = 0;
  virtual bool Visible() const = 0;
};

// A widget the pointer finds while it is visible and enabled.
class Interactive : public virtual Widget {
 public:
  virtual gfx::Cursor Cursor() const = 0;
  virtual bool Enabled() const = 0;
  virtual void Press() = 0;
  // `inside`: the button went up over the widget.
  virtual void Release(bool inside) = 0;
  virtual void SetHovered(bool on) = 0;
};

// An interactive widget that takes the keyboard while focused.
class Focusable : public virtual Interactive {
 public:
  // One character (or one half of a surrogate pair) typed; true when the text changed.
  virtual bool Char(char32_t c) = 0;
  virtual bool Focused() const = 0;
  // A virtual key with its modifiers; true when the key was used.
  virtual bool Key(int key, gfx::KeyModifiers mods) = 0;
  virtual void SetFocused(bool on) = 0;
};

// Optional capabilities, found with dynamic_cast.

// Advances the widget to `now`; true when its look changed.
class Ticker {
 public:
  virtual ~Ticker() = default;
  virtual bool Tick(TimePoint now) = 0;
};

// How soon the widget wants its next tick; 0 for never.
class TickPacer {
 public:
  virtual ~TickPacer() = default;
  virtual std::chrono::nanoseconds TickInterval() const = 0;
};

// Takes pasted text; true when the text was used.
class PasteTarget {
 public:
  virtual ~PasteTarget() = default;
  virtual bool Paste(std::string_view text) = 0;
};

// The text shown while the pointer rests on the widget.
class TooltipSource {
 public:
  virtual ~TooltipSource() = default;
  virtual std::string Tooltip() const = 0;
};

// The state every control shares: its rectangle and the hidden, disabled, hovered and
// pressed flags (all false at creation).
class Base : public virtual Interactive {
 public:
  explicit Base(gfx::Rect bounds) : bounds_(bounds) {}

  gfx::Rect Bounds() const override { return bounds_; }
  bool Visible() const override { return !hidden_; }
  void SetVisible(bool v) { hidden_ = !v; }
  bool Enabled() const override { return !disabled_; }
  // Disabling also clears the hovered and pressed flags.
  void SetEnabled(bool v) {
    disabled_ = !v;
    if (disabled_) hovered_ = pressed_ = false;
  }
  // Never hovered while disabled.
  void SetHovered(bool v) override { hovered_ = v && !disabled_; }
  bool Hovered() const { return hovered_; }
  void Press() override {
    if (!disabled_) pressed_ = true;
  }
  void Release(bool /*inside*/) override { pressed_ = false; }
  bool Pressed() const { return pressed_; }
  gfx::Cursor Cursor() const override { return gfx::CursorArrow; }

 protected:
  gfx::Rect bounds_;
  bool hidden_ = false;
  bool disabled_ = false;
  bool hovered_ = false;
  bool pressed_ = false;
};

// Whether the widget is visible, enabled (widgets that are not interactive count as
// enabled) and `p` lies inside its bounds. A hidden or disabled widget is never hit.
bool Contains(const Widget& w, gfx::Point p);

}  // namespace vxo::ui::widgets
