// The tooltip: the text of the widget the pointer rests on, shown after a delay in a
// small box right of and below the pointer (flipped where the scene's edges require).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "ui/gfx/canvas.h"
#include "ui/gfx/fonts.h"
#include "ui/gfx/text.h"
#include "ui/layout/layout.h"
#include "ui/widgets/base.h"

namespace vxo::ui::views {

// The resolved look of the tooltip.
struct TooltipStyle {
  gfx::TextStyle Text;                       // alignment is always left
  std::shared_ptr<const gfx::FontSet> Fonts;  // null: the process-wide default set
  gfx::Color Background, Border;              // premultiplied
  int Padding = 0;
  std::chrono::nanoseconds Delay{};
  int MaxWidth = 0;
};

// 8 points, white text, shadow black at alpha 0x80, the default font set, background
// 0A0A0A at alpha E6, border D6D6D6 opaque, padding 6, delay 500 ms, width at most 260.
TooltipStyle DefaultTooltipStyle();

// The defaults overridden by the layout's "tooltip" section: the text style's points,
// line spacing (when positive), colour and shadow (when set), wrap (when on) and font
// (by name from `fonts`); the background and border colours when set; the padding,
// delay (milliseconds) and maximum width when positive.
TooltipStyle TooltipFromLayout(const layout::Layout& doc, const gfx::FontBook& fonts);

// The box for `text`: width and height in pixels, border included.
gfx::Point TooltipSize(const TooltipStyle& style, std::string_view text);
// Where a box of `size` goes for the pointer at `pointer` inside `bounds`: 12 pixels
// right and 20 below the pointer; ending 4 pixels left of (above) the pointer when it
// would pass the right (bottom) edge; never left of or above the bounds.
gfx::Rect PlaceTooltip(gfx::Point pointer, gfx::Point size, gfx::Rect bounds);

// The tooltip's state.
struct Tooltip {
  TooltipStyle style = DefaultTooltipStyle();
  std::shared_ptr<widgets::Interactive> widget;  // under the pointer; null for none
  std::string text;                              // the widget's tooltip; may be empty
  widgets::TimePoint since{};                    // when the pointer arrived on the widget
  gfx::Point pointer;                            // the last pointer position
  bool visible = false;

  // The pointer is at `p` over `w` (or none): true when a showing tooltip disappeared.
  bool Update(std::shared_ptr<widgets::Interactive> w, gfx::Point p, widgets::TimePoint now);
  // Forgets the widget and its text; true when the tooltip was showing.
  bool Hide();
  // Shows the text once the delay has passed since the arrival; true when it appeared.
  bool Tick(widgets::TimePoint now);
  // Waiting to show: hidden with a text.
  bool Pending() const { return !visible && !text.empty(); }
  // Draws the box when showing, placed inside the canvas's bounds.
  void Draw(gfx::Canvas& canvas) const;
};

}  // namespace vxo::ui::views
