// The widgets of a view: drawn in order, found by the pointer from the top down, given
// the pointer, the keyboard focus and paste, and ticked together.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/widgets/base.h"

namespace vxo::ui::widgets {

class Container {
 public:
  Container(gfx::Rect bounds, Image background) : bounds_(bounds), background_(std::move(background)) {}

  void Add(std::shared_ptr<Widget> w) { children_.push_back(std::move(w)); }
  // In drawing order.
  const std::vector<std::shared_ptr<Widget>>& Children() const { return children_; }
  gfx::Rect Bounds() const { return bounds_; }

  // The background centred in the bounds, then every visible child in order.
  void Draw(gfx::Canvas& canvas) const;
  // The last interactive child that contains `p`; null for none.
  std::shared_ptr<widgets::Interactive> WidgetAt(gfx::Point p) const;
  gfx::Cursor CursorAt(gfx::Point p) const;
  // Whether an interactive child lies under `p`.
  bool Interactive(gfx::Point p) const { return WidgetAt(p) != nullptr; }

  // `inside` false: the pointer has left the window. True when the hovered child changed.
  bool MouseMove(gfx::Point p, bool inside);
  // Presses the child under `p` and moves the focus to it (or away from every child);
  // true when a child was pressed or any focus changed.
  bool MouseDown(gfx::Point p);
  // Releases the pressed child; false when none was pressed.
  bool MouseUp(gfx::Point p);

  // The first focused child; null for none.
  std::shared_ptr<Focusable> Focused() const;
  // Moves the focus to the next focusable child in order, wrapping, or to the first when
  // none is focused; false when there is no focusable child.
  bool FocusNext();
  // Gives the focus to `w` (a child) and takes it from every other child.
  void SetFocus(const Focusable* w);
  bool Key(int key, gfx::KeyModifiers mods);
  bool Char(char32_t c);
  bool Paste(std::string_view text);

  // Ticks every child that ticks at one moment; true when any look changed.
  bool Tick() { return Tick(Clock::now()); }
  bool Tick(TimePoint now);
  // The smallest positive interval a child wants; 0 when none wants ticks.
  std::chrono::nanoseconds TickInterval() const;

 private:
  gfx::Rect bounds_;
  Image background_;
  std::vector<std::shared_ptr<Widget>> children_;
  std::shared_ptr<widgets::Interactive> pressed_, hovered_;
};

std::shared_ptr<Container> NewContainer(gfx::Rect bounds, Image background = nullptr);

}  // namespace vxo::ui::widgets
