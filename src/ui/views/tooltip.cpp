/*
 * Resolves a layout's tooltip section into a style and runs the small state machine behind the
 * box. Update records the widget, its text and the arrival time; Tick makes the text visible once
 * the delay has passed; Hide or a change of widget starts over. Draw takes the box's size from
 * TooltipSize and its position from PlaceTooltip.
 */
#include "ui/views/tooltip.h"

#include <algorithm>
#include <vector>

namespace vxo::ui::views {

namespace {

// A colour written straight (not premultiplied), premultiplied for drawing.
gfx::Color Straight(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  layout::Color c;
  c.RGBA = {r, g, b, a};
  c.set = true;
  return c.Premultiplied();
}

const gfx::FontSet& FontsOf(const TooltipStyle& style) {
  if (style.Fonts) return *style.Fonts;
  static const auto fallback = std::make_shared<const gfx::FontSet>();
  auto def = gfx::DefaultFonts();
  return def ? *def : *fallback;
}

int LineAdvance(const TooltipStyle& style, const gfx::FontSet& fonts) {
  int h = gfx::LineHeight(fonts, style.Text.Points);
  // The fraction is cut off: a height of 11 with spacing 1.5 advances 16 pixels.
  if (style.Text.LineSpacing > 0) return static_cast<int>(h * style.Text.LineSpacing);
  return h;
}

std::vector<std::string> Lines(const TooltipStyle& style, const gfx::FontSet& fonts, std::string_view text) {
  // The defaults leave 260 - 2 * 6 = 248 pixels for text. The lower limit of 1 keeps the width
  // positive when the padding uses up the maximum.
  int width = std::max(1, style.MaxWidth - 2 * style.Padding);
  return gfx::WrapLines(fonts, text, width, style.Text.Points);
}

}  // namespace

TooltipStyle DefaultTooltipStyle() {
  TooltipStyle s;
  s.Text.Points = 8;
  s.Text.Color = {255, 255, 255, 255};
  s.Text.Shadow = gfx::Color{0, 0, 0, 0x80};
  s.Text.Align = gfx::AlignLeft;
  s.Background = Straight(0x0A, 0x0A, 0x0A, 0xE6);
  s.Border = Straight(0xD6, 0xD6, 0xD6, 0xFF);
  s.Padding = 6;
  s.Delay = std::chrono::milliseconds(500);
  s.MaxWidth = 260;
  return s;
}

TooltipStyle TooltipFromLayout(const layout::Layout& doc, const gfx::FontBook& fonts) {
  TooltipStyle s = DefaultTooltipStyle();
  s.Fonts = fonts.Default();
  if (!doc.Tooltip) return s;
  const layout::TooltipStyle& t = *doc.Tooltip;
  if (t.Text.Points > 0) s.Text.Points = t.Text.Points;
  if (t.Text.Color.Set()) s.Text.Color = t.Text.Color.Premultiplied();
  if (t.Text.Shadow.Set()) s.Text.Shadow = t.Text.Shadow.Premultiplied();
  if (t.Text.Wrap) s.Text.Wrap = true;
  if (t.Text.LineSpacing > 0) s.Text.LineSpacing = t.Text.LineSpacing;
  s.Fonts = fonts.For(t.Text.Font.empty() ? std::string_view("default") : std::string_view(t.Text.Font));
  s.Background = t.Background.Or(s.Background);
  s.Border = t.Border.Or(s.Border);
  if (t.Padding > 0) s.Padding = t.Padding;
  if (t.Delay > 0) s.Delay = std::chrono::milliseconds(t.Delay);
  if (t.MaxWidth > 0) s.MaxWidth = t.MaxWidth;
  return s;
}

gfx::Point TooltipSize(const TooltipStyle& style, std::string_view text) {
  const gfx::FontSet& fonts = FontsOf(style);
  auto lines = Lines(style, fonts, text);
  int widest = 0;
  for (const auto& l : lines) widest = std::max(widest, gfx::MeasureText(fonts, l, style.Text.Points));
  int n = static_cast<int>(lines.size());
  // The extra 2 is the one-pixel border on both sides.
  return {2 * style.Padding + widest + 2, 2 * style.Padding + n * LineAdvance(style, fonts) + 2};
}

gfx::Rect PlaceTooltip(gfx::Point pointer, gfx::Point size, gfx::Rect bounds) {
  int x = pointer.X + 12, y = pointer.Y + 20;
  // For a box 100 wide and a right edge at 800, a pointer at 790 gives 802 first, then 686, so the
  // box ends at 786.
  if (x + size.X > bounds.Max.X) x = pointer.X - size.X - 4;
  if (y + size.Y > bounds.Max.Y) y = pointer.Y - size.Y - 4;
  // Done after the flip, so a box that fits on neither side keeps its top left corner in view.
  x = std::max(x, bounds.Min.X);
  y = std::max(y, bounds.Min.Y);
  return gfx::Rect::XYWH(x, y, size.X, size.Y);
}

bool Tooltip::Update(std::shared_ptr<widgets::Interactive> w, gfx::Point p, widgets::TimePoint now) {
  pointer = p;
  // Returning before since is touched lets the pointer move on one widget without restarting the
  // delay.
  if (w == widget) return false;
  bool wasVisible = visible;
  widget = std::move(w);
  text.clear();
  visible = false;
  since = now;
  // The cast gives null for no widget and for one without tooltips, and the text then stays empty.
  if (auto* src = dynamic_cast<const widgets::TooltipSource*>(widget.get())) text = src->Tooltip();
  return wasVisible;
}

bool Tooltip::Hide() {
  bool wasVisible = visible;
  widget.reset();
  text.clear();
  visible = false;
  return wasVisible;
}

bool Tooltip::Tick(widgets::TimePoint now) {
  if (!Pending() || now - since < style.Delay) return false;
  visible = true;
  return true;
}

void Tooltip::Draw(gfx::Canvas& canvas) const {
  if (!visible || text.empty()) return;
  gfx::Rect box = PlaceTooltip(pointer, TooltipSize(style, text), canvas.Bounds());
  canvas.FillRect(box, style.Background);
  canvas.StrokeRect(box, style.Border);
  // One more than the padding, for the border; inner is then exactly as wide as the widest
  // measured line.
  int inset = style.Padding + 1;
  gfx::Rect inner{{box.Min.X + inset, box.Min.Y + inset}, {box.Max.X - inset, box.Max.Y - inset}};
  gfx::TextStyle ts = style.Text;
  ts.Align = gfx::AlignLeft;
  // The box was measured from wrapped lines, so the drawing has to wrap whatever the style says.
  ts.Wrap = true;
  gfx::DrawTextWithFonts(canvas, FontsOf(style), text, inner, ts);
}

}  // namespace vxo::ui::views
