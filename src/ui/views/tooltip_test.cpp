/*
 * Tests the tooltip from plain geometry up to pixels: where the box goes, how large it is for a
 * text, when it shows and hides, what it paints and how a layout changes its style. Expected sizes
 * come from gfx measuring calls on the compiled-in face, so they hold whatever fonts the machine
 * has. StyleWith keeps every default it does not set, which is why the state test can count on the
 * default delay. Time is passed in as an argument, so no test waits.
 */
#include "ui/views/tooltip.h"

#include <gtest/gtest.h>

#include "ui/views/views_testing.h"
#include "ui/widgets/image_button.h"

namespace vxo::ui::views {
namespace {

using namespace std::chrono_literals;
using testing::TestFonts;

TEST(TooltipPlacement, RightBelowFlippedNearEdgesAndKeptInside) {
  const gfx::Rect scene = gfx::Rect::XYWH(0, 0, 800, 600);
  struct Case {
    const char* name;
    gfx::Point pointer, size;
    gfx::Rect bounds;
    gfx::Point want;
  };
  // The box starts 12 right of and 20 below the pointer. On an axis where it would cross the far
  // edge it flips to end 4 before the pointer, and if that passes the near edge it is held at that
  // edge. At x = 708 the right side is 708 + 12 + 80 = 800, which still fits; at 709 it is 801, so
  // x becomes 709 - 80 - 4 = 625. In the last case the box is wider than the bounds: 15 - 200 - 4
  // = -189 is raised to 10, and the box sticks out on the right.
  const Case cases[] = {
      {"room everywhere", {100, 100}, {80, 30}, scene, {112, 120}},
      {"ends exactly at the right edge", {708, 100}, {80, 30}, scene, {720, 120}},
      {"one pixel past the right edge", {709, 100}, {80, 30}, scene, {709 - 80 - 4, 120}},
      {"past the bottom edge", {100, 560}, {80, 30}, scene, {112, 560 - 30 - 4}},
      {"ends exactly at the bottom", {100, 550}, {80, 30}, scene, {112, 570}},
      {"bottom-right corner", {790, 590}, {80, 30}, scene, {790 - 84, 590 - 34}},
      {"flipped past the left edge", {50, 100}, {790, 30}, scene, {0, 120}},
      {"flipped past the top edge", {100, 10}, {80, 595}, scene, {112, 0}},
      {"bounds away from the origin", {15, 15}, {200, 50}, gfx::Rect::XYWH(10, 10, 100, 60), {10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlaceTooltip(c.pointer, c.size, c.bounds), gfx::Rect::XYWH(c.want.X, c.want.Y, c.size.X, c.size.Y));
  }
}

TooltipStyle StyleWith(int padding, int maxWidth, double spacing = 0) {
  TooltipStyle s = DefaultTooltipStyle();
  s.Fonts = TestFonts();
  s.Padding = padding;
  s.MaxWidth = maxWidth;
  s.Text.LineSpacing = spacing;
  return s;
}

TEST(TooltipBox, OneLineIsPaddedTextPlusBorder) {
  TooltipStyle s = StyleWith(6, 260);
  const auto& fonts = *TestFonts();
  int w = gfx::MeasureText(fonts, "Start", 8), h = gfx::LineHeight(fonts, 8);
  ASSERT_GT(w, 0);
  // 12 is the padding of 6 on both sides, and 2 is a border of one pixel on each side.
  EXPECT_EQ(TooltipSize(s, "Start"), (gfx::Point{12 + w + 2, 12 + h + 2}));
}

TEST(TooltipBox, LongTextWrapsWithinTheMaximumWidth) {
  const std::string text = "Checks every file of the game and repairs what is damaged";
  const auto& fonts = *TestFonts();
  const int h = gfx::LineHeight(fonts, 8);
  struct Case {
    const char* name;
    int padding, maxWidth;
    double spacing;
  };
  const Case cases[] = {
      {"narrow", 6, 100, 0},
      {"wide padding", 20, 140, 0},
      {"line spacing 1.5", 6, 100, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TooltipStyle s = StyleWith(c.padding, c.maxWidth, c.spacing);
    // The maximum width includes the padding but not the border, so a limit of 100 with padding 6
    // leaves 88 pixels for text.
    auto lines = gfx::WrapLines(fonts, text, c.maxWidth - 2 * c.padding, 8);
    // Stops the case if the text no longer wraps, because the checks below would then prove
    // nothing about wrapping.
    ASSERT_GT(lines.size(), 2u);
    int widest = 0;
    for (const auto& l : lines) widest = std::max(widest, gfx::MeasureText(fonts, l, 8));
    // Spacing scales the line height and drops the fraction before it is multiplied by the line
    // count: a height of 11 at 1.5 advances 16 per line, so four lines take 64 and not 66.
    int advance = c.spacing > 0 ? static_cast<int>(h * c.spacing) : h;
    gfx::Point size = TooltipSize(s, text);
    // The box shrinks to its widest line instead of filling the maximum width.
    EXPECT_EQ(size.X, 2 * c.padding + widest + 2);
    EXPECT_LE(size.X, c.maxWidth + 2);
    EXPECT_EQ(size.Y, 2 * c.padding + static_cast<int>(lines.size()) * advance + 2);
  }
}

TEST(TooltipBox, LineBreaksInTheTextStartNewLines) {
  TooltipStyle s = StyleWith(6, 260);
  int h = gfx::LineHeight(*TestFonts(), 8);
  EXPECT_EQ(TooltipSize(s, "one\ntwo\nthree").Y, 12 + 3 * h + 2);
}

TEST(TooltipState, UpdateHideAndTick) {
  Tooltip tip;
  tip.style = StyleWith(6, 260);
  const widgets::TimePoint t0 = widgets::TimePoint{} + 1h;
  auto a = std::make_shared<widgets::ImageButton>(gfx::Rect::XYWH(0, 0, 10, 10), nullptr, nullptr, nullptr);
  a->SetTooltip("A");

  // Update and Tick return whether the picture changed. Starting the wait shows nothing yet, hence
  // false while Pending is true.
  EXPECT_FALSE(tip.Update(a, {1, 1}, t0));
  EXPECT_TRUE(tip.Pending());
  EXPECT_FALSE(tip.Tick(t0 + 499ms));
  // The delay is inclusive: the tip appears at exactly 500 ms, and later ticks report no further
  // change.
  EXPECT_TRUE(tip.Tick(t0 + 500ms));
  EXPECT_FALSE(tip.Tick(t0 + 600ms));
  EXPECT_FALSE(tip.Update(a, {2, 2}, t0 + 700ms));  // the same widget: only the pointer moves
  EXPECT_TRUE(tip.visible);
  EXPECT_EQ(tip.pointer, (gfx::Point{2, 2}));
  EXPECT_TRUE(tip.Update(nullptr, {20, 20}, t0 + 800ms));  // a showing tip disappears
  EXPECT_FALSE(tip.Pending());
  // The tip is already gone, so there is nothing to hide and no redraw to ask for.
  EXPECT_FALSE(tip.Hide());
}

TEST(TooltipDraw, BoxBorderAndNothingWhenHiddenOrEmpty) {
  constexpr gfx::Color bg{10, 20, 30, 255}, border{200, 200, 200, 255};
  Tooltip tip;
  tip.style = StyleWith(4, 260);
  tip.style.Background = bg;
  tip.style.Border = border;
  tip.text = "Hi";
  // With the pointer at the origin the box's top left corner is at (12, 20), the base of every
  // coordinate below.
  tip.pointer = {0, 0};

  gfx::Canvas hidden = testing::NewCanvas(80, 60);
  tip.Draw(hidden);
  EXPECT_EQ(hidden.At(12, 20), gfx::Color{});

  tip.visible = true;
  gfx::Canvas c = testing::NewCanvas(80, 60);
  tip.Draw(c);
  gfx::Point size = TooltipSize(tip.style, "Hi");
  EXPECT_EQ(c.At(12, 20), border);
  EXPECT_EQ(c.At(12 + size.X - 1, 20 + size.Y - 1), border);
  EXPECT_EQ(c.At(13, 21), bg);
  // One column past the right border must stay untouched, which pins the width from outside as the
  // corner check does from inside.
  EXPECT_EQ(c.At(12 + size.X, 20), gfx::Color{});
  // Some text is drawn inside the padding.
  bool text = false;
  // The scan skips one border pixel and 4 of padding on each side: it starts at 12 + 1 + 4 = 17
  // across and 20 + 1 + 4 = 25 down. The background is opaque, so a pixel that differs from it can
  // only be text.
  for (int y = 21 + 4; y < 20 + size.Y - 5; ++y)
    for (int x = 13 + 4; x < 12 + size.X - 5; ++x) text = text || !(c.At(x, y) == bg);
  EXPECT_TRUE(text);

  // The tip is still visible here, so this shows that an empty text alone suppresses the box and
  // its border.
  tip.text.clear();
  gfx::Canvas empty = testing::NewCanvas(80, 60);
  tip.Draw(empty);
  EXPECT_EQ(empty.At(12, 20), gfx::Color{});
}

TEST(TooltipStyles, DefaultsAndLayoutOverrides) {
  TooltipStyle d = DefaultTooltipStyle();
  EXPECT_EQ(d.Text.Points, 8);
  EXPECT_EQ(d.Text.Color, (gfx::Color{255, 255, 255, 255}));
  EXPECT_EQ(d.Text.Shadow, (gfx::Color{0, 0, 0, 0x80}));
  EXPECT_EQ(d.Background, (gfx::Color{9, 9, 9, 0xE6}));  // 0x0A premultiplied by 0xE6
  EXPECT_EQ(d.Border, (gfx::Color{0xD6, 0xD6, 0xD6, 0xFF}));
  EXPECT_EQ(d.Padding, 6);
  EXPECT_EQ(d.Delay, 500ms);
  EXPECT_EQ(d.MaxWidth, 260);

  auto def = TestFonts();
  auto named = std::make_shared<const gfx::FontSet>();
  gfx::FontBook book(def);
  book.Add("small", named);

  // The layout has no tooltip section yet, unlike the next step, where the section exists but
  // holds only unset values.
  layout::Layout doc;
  TooltipStyle none = TooltipFromLayout(doc, book);
  EXPECT_EQ(none.Fonts, def);
  EXPECT_EQ(none.Padding, 6);

  // Zero and unset values keep the defaults.
  doc.Tooltip = layout::TooltipStyle{};
  TooltipStyle zero = TooltipFromLayout(doc, book);
  EXPECT_EQ(zero.Text.Points, 8);
  EXPECT_EQ(zero.Background, d.Background);
  EXPECT_EQ(zero.Delay, 500ms);
  EXPECT_EQ(zero.Fonts, def);

  // A reference into the layout, so the changes below are seen by the next TooltipFromLayout call.
  layout::TooltipStyle& t = *doc.Tooltip;
  t.Text.Font = "small";
  t.Text.Points = 11;
  t.Text.Color.RGBA = {255, 0, 0, 128};
  t.Text.Color.set = true;
  t.Text.Wrap = true;
  t.Text.LineSpacing = 1.25;
  t.Border.RGBA = {0, 0, 255, 255};
  t.Border.set = true;
  t.Padding = 3;
  t.Delay = 250;
  t.MaxWidth = 400;
  TooltipStyle s = TooltipFromLayout(doc, book);
  EXPECT_EQ(s.Fonts, named);
  EXPECT_EQ(s.Text.Points, 11);
  // Layout colours are not premultiplied but the style's are: red 255 at alpha 128 becomes 128.
  EXPECT_EQ(s.Text.Color, (gfx::Color{128, 0, 0, 128}));
  EXPECT_EQ(s.Text.Shadow, d.Text.Shadow);
  EXPECT_TRUE(s.Text.Wrap);
  EXPECT_EQ(s.Text.LineSpacing, 1.25);
  EXPECT_EQ(s.Text.Align, gfx::AlignLeft);
  // The layout's background was left unset, so the default stays although the border beside it was
  // replaced.
  EXPECT_EQ(s.Background, d.Background);
  EXPECT_EQ(s.Border, (gfx::Color{0, 0, 255, 255}));
  EXPECT_EQ(s.Padding, 3);
  EXPECT_EQ(s.Delay, 250ms);
  EXPECT_EQ(s.MaxWidth, 400);
}

}  // namespace
}  // namespace vxo::ui::views
