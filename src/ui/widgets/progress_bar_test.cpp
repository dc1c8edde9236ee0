// Progress bars: when a new fraction moves a pixel, and both ways of drawing.
#include "ui/widgets/progress_bar.h"

#include <gtest/gtest.h>

#include "ui/widgets/widgets_testing.h"

namespace vxo::ui::widgets {
namespace {

using testing::Row;
using testing::Solid;

constexpr gfx::Color kFill{0x52, 0xAA, 0xD3, 0xFF}, kBorder{0xD6, 0xD6, 0xD6, 0xFF};
constexpr gfx::Color kS{0xFF, 0, 0, 0xFF}, kM{0, 0xFF, 0, 0xFF}, kE{0, 0, 0xFF, 0xFF}, kT{0x40, 0x40, 0x40, 0xFF},
    kO{0xFF, 0xFF, 0, 0xFF};

TEST(ProgressBar, SetFractionReportsOnlyPixelOrPresenceChanges) {
  struct Step {
    double value;
    bool changed;
    double stored;
  };
  // A 100-pixel colour bar starts without a value (−1).
  std::vector<Step> steps = {
      {-3, false, -1}, {0, true, 0},    {0.004, false, 0}, {0.5, true, 0.5}, {0.504, false, 0.5}, {0.51, true, 0.51},
      {7, true, 1},    {1.0, false, 1}, {0, true, 0},      {-5, true, -1},   {-0.1, false, -1},   {0.009, true, 0.009},
  };
  auto bar = NewProgressBar(gfx::Rect::XYWH(0, 0, 100, 10));
  EXPECT_EQ(bar->Fraction(), -1);
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(bar->SetFraction(steps[i].value), steps[i].changed) << "step " << i << " value " << steps[i].value;
    EXPECT_DOUBLE_EQ(bar->Fraction(), steps[i].stored) << "step " << i;
  }
}

TEST(ProgressBar, ImageBarMeasuresTheFillArea) {
  auto bar = NewProgressBar(gfx::Rect::XYWH(0, 0, 100, 10));
  bar->SetImages({.FillMiddle = Solid(1, 1, kM)}, gfx::Rect::XYWH(0, 0, 10, 3));
  EXPECT_TRUE(bar->SetFraction(0.5));
  EXPECT_FALSE(bar->SetFraction(0.55));  // 5 of 10 pixels either way
  EXPECT_TRUE(bar->SetFraction(0.6));
}

TEST(ProgressBar, ColourDrawing) {
  std::map<char, gfx::Color> letters{{'F', kFill}, {'B', kBorder}};
  struct Case {
    double fraction;
    std::string inner;  // the middle row
  } cases[] = {
      {-1, "B....B."}, {0, "B....B."}, {0.16, "B....B."}, {0.34, "BFF..B."}, {0.5, "BFFF.B."}, {1, "BFFFFB."},
  };
  for (const auto& c : cases) {
    auto bar = NewProgressBar(gfx::Rect::XYWH(0, 0, 6, 3));
    bar->SetFraction(c.fraction);
    auto canvas = gfx::NewCanvas(7, 3);
    bar->Draw(canvas);
    EXPECT_EQ(Row(canvas, 0, letters), "BBBBBB.") << c.fraction;
    EXPECT_EQ(Row(canvas, 1, letters), c.inner) << c.fraction;
    EXPECT_EQ(Row(canvas, 2, letters), "BBBBBB.") << c.fraction;
  }
}

// An image of one row per string, one pixel per letter ('.' transparent).
Image picture(const std::vector<std::string>& rows, const std::map<char, gfx::Color>& letters) {
  auto img = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, static_cast<int>(rows[0].size()), static_cast<int>(rows.size())));
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      if (rows[y][x] != '.') img.Set(static_cast<int>(x), static_cast<int>(y), letters.at(rows[y][x]));
  return std::make_shared<const gfx::RGBA>(std::move(img));
}

TEST(ProgressBar, ImageDrawingTilesBetweenTheCaps) {
  constexpr gfx::Color kA{0, 0xFF, 0, 0xFF}, kB{0, 0x80, 0, 0xFF}, kC{0, 0x40, 0, 0xFF};
  std::map<char, gfx::Color> letters{{'S', kS}, {'a', kA}, {'b', kB}, {'c', kC}, {'E', kE}, {'T', kT}, {'O', kO}};
  struct Case {
    double fraction;
    std::string row;  // the middle row, where the one-pixel-high pieces are centred
  } cases[] = {
      {-1, "TTTTTTTTTTTT"},   {0, "TTTTTTTTTTTT"},
      {1, "TSSabcabcaET"},  // tiles from the start cap's edge, the last one cut by the end cap
      {0.7, "TSSabcaETTTT"},  {0.5, "TSSabETTTTTT"},
      {0.35, "TSSETTTTTTTT"},  // no room for the middle
      {0.2, "TSETTTTTTTTT"},   // the caps cross: the strip is taken the other way round, cut to the fill
      {0.1, "TETTTTTTTTTT"},
  };
  for (const auto& c : cases) {
    // The fill area starts at x 1 so that filling from the bounds' edge would show.
    auto bar = NewProgressBar(gfx::Rect::XYWH(0, 0, 12, 3));
    bar->SetImages({.Track = Solid(12, 1, kT),
                    .FillStart = Solid(2, 1, kS),
                    .FillMiddle = picture({"abc"}, letters),
                    .FillEnd = Solid(1, 1, kE),
                    .Overlay = picture({"OOOOOOOOOOOO", "............", "............"}, letters)},
                   gfx::Rect::XYWH(1, 0, 10, 3));
    bar->SetFraction(c.fraction);
    auto canvas = gfx::NewCanvas(12, 3);
    bar->Draw(canvas);
    EXPECT_EQ(Row(canvas, 0, letters), "OOOOOOOOOOOO") << c.fraction;
    EXPECT_EQ(Row(canvas, 1, letters), c.row) << c.fraction;
    EXPECT_EQ(Row(canvas, 2, letters), "............") << c.fraction;
  }
}

TEST(ProgressBar, PiecesAreCentredVerticallyInTheFillArea) {
  std::map<char, gfx::Color> letters{{'S', kS}, {'M', kM}, {'E', kE}};
  auto bar = NewProgressBar(gfx::Rect::XYWH(0, 0, 6, 6));
  bar->SetImages({.FillStart = Solid(1, 2, kS), .FillMiddle = Solid(1, 1, kM), .FillEnd = Solid(1, 3, kE)},
                 gfx::Rect::XYWH(0, 1, 6, 4));
  bar->SetFraction(1);
  auto canvas = gfx::NewCanvas(6, 6);
  bar->Draw(canvas);
  // Tops: start 1 + (4 − 2) / 2 = 2, middle 1 + 3 / 2 = 2, end 1 + 1 / 2 = 1.
  std::vector<std::string> want = {"......", ".....E", "SMMMME", "S....E", "......", "......"};
  for (int y = 0; y < 6; ++y) EXPECT_EQ(Row(canvas, y, letters), want[static_cast<size_t>(y)]) << y;
}

}  // namespace
}  // namespace vxo::ui::widgets
