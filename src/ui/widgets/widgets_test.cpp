// The shared control state, hit testing, labels and image buttons.
#include <gtest/gtest.h>

#include "ui/widgets/image_button.h"
#include "ui/widgets/label.h"
#include "ui/widgets/progress_bar.h"
#include "ui/widgets/widgets_testing.h"

namespace vxo::ui::widgets {
namespace {

using testing::Solid;
using testing::TestFonts;

constexpr gfx::Color kRed{0xFF, 0, 0, 0xFF}, kBlue{0, 0, 0xFF, 0xFF}, kWhite{0xFF, 0xFF, 0xFF, 0xFF};

// Every default font request in this program gets the compiled-in face.
class CompiledInFonts : public ::testing::Environment {
 public:
  void SetUp() override { gfx::SetDefaultFonts(TestFonts()); }
};
// Initialising this variable is what registers the environment, before main runs. GoogleTest takes
// ownership of the object and calls its SetUp once, ahead of the first test.
[[maybe_unused]] auto* const fontsEnv = ::testing::AddGlobalTestEnvironment(new CompiledInFonts);

// The state shared by the controls is exercised through a progress bar, which stands in for the
// others.
TEST(Base, DisablingClearsHoverAndPressAndBlocksThem) {
  auto b = NewProgressBar(gfx::Rect::XYWH(0, 0, 10, 10));
  b->SetHovered(true);
  b->Press();
  EXPECT_TRUE(b->Hovered());
  EXPECT_TRUE(b->Pressed());
  b->SetEnabled(false);
  EXPECT_FALSE(b->Hovered());
  EXPECT_FALSE(b->Pressed());
  // While disabled, both calls must be ignored, not remembered.
  b->SetHovered(true);
  b->Press();
  EXPECT_FALSE(b->Hovered());
  EXPECT_FALSE(b->Pressed());
  b->SetEnabled(true);
  // Enabling makes Press work again, and a release outside the control still ends the press.
  b->Press();
  b->Release(false);
  EXPECT_FALSE(b->Pressed());
  // The bar is enabled here and still shows the arrow, whereas an enabled image button shows the
  // hand.
  EXPECT_EQ(b->Cursor(), gfx::CursorArrow);
}

// The rectangle starts at (10, 20) and is 20 by 20, so it holds x 10 to 29 and y 20 to 39. Points
// at x 30 or y 40 lie on the excluded edges. The last two cases use a point well inside, so only
// the flag can turn the answer to false.
TEST(Base, ContainsOnlyVisibleEnabledAndHalfOpen) {
  struct Case {
    gfx::Point p;
    bool hidden, disabled, want;
  } cases[] = {
      {{10, 20}, false, false, true},  {{29, 39}, false, false, true}, {{30, 25}, false, false, false},
      {{15, 40}, false, false, false}, {{9, 25}, false, false, false}, {{15, 25}, true, false, false},
      {{15, 25}, false, true, false},
  };
  for (const auto& c : cases) {
    auto l = NewLabel(gfx::Rect::XYWH(10, 20, 20, 20), "x", gfx::DefaultLabelStyle(), TestFonts());
    l->SetVisible(!c.hidden);
    l->SetEnabled(!c.disabled);
    EXPECT_EQ(Contains(*l, c.p), c.want) << c.p.X << "," << c.p.Y << " hidden " << c.hidden << " disabled "
                                         << c.disabled;
  }
}

// Counts pixels with any alpha at all, so the faint edges of smoothed glyphs count too.
int paintedPixels(const gfx::Canvas& c) {
  int n = 0;
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) n += c.At(x, y).A != 0;
  return n;
}

TEST(Label, SetTextReportsChangeAndDrawingFollowsText) {
  auto l = NewLabel(gfx::Rect::XYWH(2, 2, 60, 20), "", gfx::PlainStyle(12, kWhite), TestFonts());
  auto c = gfx::NewCanvas(64, 24);
  l->Draw(c);
  EXPECT_EQ(paintedPixels(c), 0);
  EXPECT_TRUE(l->SetText("Hello"));
  EXPECT_FALSE(l->SetText("Hello"));
  EXPECT_EQ(l->Text(), "Hello");
  l->Draw(c);
  // A loose lower bound, so the test does not hang on exact glyph shapes.
  EXPECT_GT(paintedPixels(c), 10);
  // Without this the pixels of the earlier draw would remain and be counted against the hidden
  // label.
  c.Clear();
  l->SetVisible(false);
  l->Draw(c);
  EXPECT_EQ(paintedPixels(c), 0);
}

TEST(ImageButton, ArtFollowsState) {
  // The four images look alike but are separate allocations. Art() is compared by pointer, so
  // identity alone tells which one was chosen.
  Image normal = Solid(1, 1, kRed), hover = Solid(1, 1, kRed), disabled = Solid(1, 1, kRed),
        selected = Solid(1, 1, kRed);
  struct Case {
    const char* name;
    bool withHover, withDisabled, withSelected, hovered, selected, enabled;
    Image want;
  } cases[] = {
      {"plain", true, true, true, false, false, true, normal},
      {"hovered", true, true, true, true, false, true, hover},
      {"hovered without hover art", false, true, true, true, false, true, normal},
      {"selected beats hover", true, true, true, true, true, true, selected},
      {"selected without art", true, true, false, true, true, true, hover},
      {"disabled", true, true, true, true, true, false, disabled},
      {"disabled without art", true, false, true, false, true, false, normal},
  };
  // The table fixes the precedence: disabled art, then selected, then hover, then normal. Missing
  // art falls through to the next choice, except that a disabled button without its own art goes
  // straight to normal, even when selected.
  for (const auto& c : cases) {
    auto b = NewImageButton(gfx::Rect::XYWH(0, 0, 4, 4), normal, c.withHover ? hover : nullptr,
                            c.withDisabled ? disabled : nullptr);
    if (c.withSelected) b->SetSelectedImage(selected);
    b->SetSelected(c.selected);
    b->SetHovered(c.hovered);
    // Comes after SetHovered, so the "disabled" case also drops a hover that was already set.
    b->SetEnabled(c.enabled);
    EXPECT_EQ(b->Art(), c.want.get()) << c.name;
    EXPECT_EQ(b->Cursor(), c.enabled ? gfx::CursorHand : gfx::CursorArrow) << c.name;
  }
}

TEST(ImageButton, DrawsArtCentredAndNothingWhenHidden) {
  // The 2x1 art sits centred in a 5x3 box at x 1: (5 - 2) / 2 rounds down to 1, giving columns 2
  // and 3, and (3 - 1) / 2 gives row 1.
  auto b = NewImageButton(gfx::Rect::XYWH(1, 0, 5, 3), Solid(2, 1, kRed), Solid(2, 1, kBlue), nullptr);
  auto c = gfx::NewCanvas(7, 3);
  b->Draw(c);
  // Set after drawing, so the canvas still holds the red art; the hover image appears only with
  // the next Draw.
  b->SetHovered(true);
  std::map<char, gfx::Color> letters{{'R', kRed}, {'B', kBlue}};
  EXPECT_EQ(testing::Row(c, 1, letters), "..RR...");
  EXPECT_EQ(testing::Row(c, 0, letters), ".......");
  b->Draw(c);
  EXPECT_EQ(testing::Row(c, 1, letters), "..BB...");
  c.Clear();
  b->SetVisible(false);
  b->Draw(c);
  EXPECT_EQ(testing::Row(c, 1, letters), ".......");
}

TEST(ImageButton, CaptionTakesHoverColourOnlyWhileHoveredAndEnabled) {
  // The art is one transparent pixel, which leaves the caption as the only source of colour.
  auto b = NewImageButton(gfx::Rect::XYWH(0, 0, 40, 24), Solid(1, 1, {}), nullptr, nullptr);
  b->SetCaption("HI", gfx::PlainStyle(14, kWhite, gfx::AlignCenter), TestFonts());
  b->SetCaptionHoverColor(kRed);
  // Draws onto a fresh canvas at each call, so no colour carries over from an earlier state. The
  // match is exact: blended edge pixels count as neither, and one fully covered pixel is enough.
  auto colours = [&] {
    auto c = gfx::NewCanvas(40, 24);
    b->Draw(c);
    bool white = false, red = false;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 40; ++x) {
        gfx::Color p = c.At(x, y);
        white = white || p == kWhite;
        red = red || p == kRed;
      }
    return std::pair{white, red};
  };
  EXPECT_EQ(colours(), std::pair(true, false));
  b->SetHovered(true);
  EXPECT_EQ(colours(), std::pair(false, true));
  b->SetEnabled(false);
  // Hovering a disabled button is refused, so the caption stays white.
  b->SetHovered(true);
  EXPECT_EQ(colours(), std::pair(true, false));
}

TEST(ImageButton, ClicksOnlyOnReleaseInsideWhilePressedAndEnabled) {
  enum Step { Press, ReleaseIn, ReleaseOut, Disable, Enable };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int clicks;
  } cases[] = {
      {"press and release inside", {Press, ReleaseIn}, 1},
      {"release outside", {Press, ReleaseOut}, 0},
      {"release without press", {ReleaseIn}, 0},
      {"second release after a click", {Press, ReleaseIn, ReleaseIn}, 1},
      {"disabled while pressed", {Press, Disable, Enable, ReleaseIn}, 0},
      {"pressed while disabled", {Disable, Press, Enable, ReleaseIn}, 0},
      {"outside then again inside", {Press, ReleaseOut, Press, ReleaseIn}, 1},
  };
  // A click needs a press that is still alive at a release inside. Disabling drops the press and
  // enabling does not bring it back, so Press, Disable, Enable, ReleaseIn gives 0. The first
  // release uses the press up, so a second one adds nothing.
  for (const auto& c : cases) {
    auto b = NewImageButton(gfx::Rect::XYWH(0, 0, 4, 4), Solid(4, 4, kRed), nullptr, nullptr);
    int clicks = 0;
    b->OnClick = [&] { ++clicks; };
    for (Step s : c.steps) {
      switch (s) {
        case Press:
          b->Press();
          break;
        case ReleaseIn:
          b->Release(true);
          break;
        case ReleaseOut:
          b->Release(false);
          break;
        case Disable:
          b->SetEnabled(false);
          break;
        case Enable:
          b->SetEnabled(true);
          break;
      }
    }
    EXPECT_EQ(clicks, c.clicks) << c.name;
    // Each sequence ends with a release, after which no press may linger, whether or not it
    // clicked.
    EXPECT_FALSE(b->Pressed()) << c.name;
  }
}

TEST(ImageButton, OffersItsTooltip) {
  auto b = NewImageButton(gfx::Rect::XYWH(0, 0, 4, 4), Solid(4, 4, kRed), nullptr, nullptr);
  b->SetTooltip("Settings");
  // Goes through the base type on purpose: code holding only a Widget must be able to discover the
  // tooltip by a dynamic_cast, which yields null for widgets that offer none.
  std::shared_ptr<Widget> w = b;
  auto* t = dynamic_cast<TooltipSource*>(w.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Tooltip(), "Settings");
}

}  // namespace
}  // namespace vxo::ui::widgets
