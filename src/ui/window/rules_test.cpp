// The window's rules as pure functions: pacing, scale and placement, keys and
// characters, and the conversion of the frame for the display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ui/gfx/bgra.h"
#include "ui/gfx/input.h"
#include "ui/window/keys.h"
#include "ui/window/monitors.h"
#include "ui/window/pacing.h"
#include "ui/window/scale.h"
#include "ui/window/window.h"

namespace vxo::ui::window {
namespace {

using namespace std::chrono_literals;

TEST(Pacing, TimerPeriodFollowsTheWishWithinThePaintCost) {
  struct Case {
    nanoseconds wish, effectCost, fullCost;
    double share;
    milliseconds want;
  } cases[] = {
      {16ms, 0ns, 10ms, 0, 40ms},           // a 10 ms paint: at least four times that
      {0ms, 0ns, 1ms, 0, 250ms},            // no wish: idle
      {-5ms, 0ns, 1ms, 0, 250ms},
      {300ms, 0ns, 1ms, 0, 250ms},          // 250 ms or more: idle
      {250ms, 0ns, 1ms, 0, 250ms},
      {16900us, 0ns, 1ms, 0, 16ms},         // the wish truncated to whole milliseconds
      {10ms, 0ns, 3100us, 0, 13ms},         // 12.4 ms rounded up to 13, above the wish of 10
      {16ms, 2ms, 20ms, 0.5, 48ms},         // effects 2 ms + half of 20 ms = 12 ms per frame
      {16ms, 2ms, 20ms, 1.7, 88ms},         // the share is clamped to 1
      {16ms, 2ms, 20ms, -1, 16ms},          // ... and to 0: 8 ms floor, below the wish
      {100ms, 0ns, 80ms, 0, 250ms},         // the floor never passes the idle period
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wantedInterval(c.wish, c.effectCost, c.fullCost, c.share), c.want)
        << c.wish.count() << "ns wish, costs " << c.effectCost.count() << "/" << c.fullCost.count() << ", share "
        << c.share;
  }
}

TEST(Pacing, RunningEstimates) {
  EXPECT_EQ(smoothPaintCost(0ns, 8ms), 8ms);  // the first sample is taken as it is
  EXPECT_EQ(smoothPaintCost(-1ns, 8ms), 8ms);
  EXPECT_EQ(smoothPaintCost(8ms, 16ms), 10ms);  // a quarter of the way
  EXPECT_EQ(smoothPaintCost(10ns, 13ns), 10ns);  // integer nanoseconds
  EXPECT_DOUBLE_EQ(smoothShare(0, true), 0.125);
  EXPECT_DOUBLE_EQ(smoothShare(1, false), 0.875);
  EXPECT_TRUE(deferRedraw(40ms));
  EXPECT_FALSE(deferRedraw(250ms));
  EXPECT_FALSE(deferRedraw(0ms));
}

TEST(Scale, DPIAndWorkArea) {
  const gfx::Rect big = gfx::Rect::XYWH(0, 0, 1920, 1040), small = gfx::Rect::XYWH(0, 0, 1280, 680);
  struct Case {
    int dpi;
    gfx::Rect workArea;
    double scale;
    int width, height;
  } cases[] = {
      {144, big, 1.5, 1200, 900},
      {144, small, (680.0 - 16) / 600, 885, 664},          // reduced to fit
      {96, gfx::Rect::XYWH(0, 0, 1024, 600), 1.0, 800, 600},  // never below 1, even when it does not fit
      {144, gfx::Rect{}, 1.5, 1200, 900},                  // no work area: the DPI's scale
      {192, gfx::Rect{{1920, 1040}, {0, 0}}, (1040.0 - 16) / 600, 1365, 1024},  // corners swapped
      {96, big, 1.0, 800, 600},
  };
  for (const Case& c : cases) {
    double s = computeScale(c.dpi, c.workArea, 800, 600);
    EXPECT_NEAR(s, c.scale, 1e-12) << c.dpi;
    EXPECT_EQ(deviceLength(800, s), c.width) << c.dpi;
    EXPECT_EQ(deviceLength(600, s), c.height) << c.dpi;
  }
}

TEST(Scale, PlacementPointsAndDisplayInfo) {
  EXPECT_EQ(centered(gfx::Rect::XYWH(0, 0, 1920, 1040), 1200, 900), (gfx::Point{360, 70}));
  EXPECT_EQ(centered(gfx::Rect::XYWH(100, 50, 1001, 601), 800, 600), (gfx::Point{200, 50}));  // halves truncated
  EXPECT_EQ(logicalPoint(301, 151, 1.5), (gfx::Point{200, 100}));
  EXPECT_EQ(logicalPoint(-1, 0, 1.5), (gfx::Point{0, 0}));  // toward zero

  DisplayInfo d;
  d.DPIScale = 1.5;
  d.Scale = (680.0 - 16) / 600;
  d.Width = 885;
  d.Height = 664;
  EXPECT_TRUE(d.ScaleWasReduced());
  EXPECT_TRUE(d.FitsWorkArea());  // an unknown (empty) work area fits
  d.WorkArea = gfx::Rect::XYWH(0, 0, 1024, 600);
  EXPECT_FALSE(d.FitsWorkArea());
  d.WorkArea = gfx::Rect::XYWH(0, 0, 1280, 680);
  EXPECT_TRUE(d.FitsWorkArea());
  d.Scale = 1.4995;
  EXPECT_FALSE(d.ScaleWasReduced());  // within the tolerance
}

// Two monitors side by side, the right one primary and taller, with a panel along the
// top of the left one.
const Monitor kLeft{gfx::Rect::XYWH(0, 0, 1920, 1080), gfx::Rect::XYWH(0, 32, 1920, 1048), false};
const Monitor kRight{gfx::Rect::XYWH(1920, 0, 2560, 1440), gfx::Rect::XYWH(1920, 0, 2560, 1440), true};

TEST(Monitors, ThePointsMonitorElseTheNearestElseThePrimary) {
  const Monitor both[] = {kLeft, kRight};
  struct Case {
    gfx::Point p;
    const Monitor* want;
  } cases[] = {
      {{960, 540}, &kLeft},
      {{1919, 1079}, &kLeft},    // the last pixel of the left one
      {{1920, 0}, &kRight},      // the first of the right one
      {{-500, 300}, &kLeft},     // beyond the left edge
      {{1900, 1300}, &kRight},   // below the left one, nearer the taller right one
      {{5000, -10}, &kRight},
      {{1920 / 2, 1080 + 180}, &kLeft},  // 181 below the left one, 960 left of the right one
  };
  for (const Case& c : cases) {
    auto m = monitorAt(both, c.p);
    ASSERT_TRUE(m) << c.p.X << "," << c.p.Y;
    EXPECT_EQ(m->bounds, c.want->bounds) << c.p.X << "," << c.p.Y;
  }
  // Equally near both: the earlier.
  const Monitor apart[] = {{gfx::Rect::XYWH(0, 0, 100, 100), {}, false}, {gfx::Rect::XYWH(201, 0, 100, 100), {}, false}};
  EXPECT_EQ(monitorAt(apart, {150, 50})->bounds, apart[0].bounds);  // 51 from either
  EXPECT_EQ(monitorAt(apart, {151, 50})->bounds, apart[1].bounds);
  EXPECT_FALSE(monitorAt({}, {0, 0}));

  EXPECT_EQ(primaryMonitor(both)->bounds, kRight.bounds);
  const Monitor none[] = {kLeft, {kRight.bounds, kRight.workArea, false}};
  EXPECT_EQ(primaryMonitor(none)->bounds, kLeft.bounds);  // no primary: the first
  EXPECT_FALSE(primaryMonitor({}));
}

TEST(Monitors, AWorkAreaPerMonitorAndTheWindowInsideIt) {
  // X11's one work area for the whole desktop: a panel 32 high across the top of both.
  const gfx::Rect desktop = gfx::Rect::XYWH(0, 32, 4480, 1408);
  EXPECT_EQ(workAreaWithin(kLeft.bounds, desktop), gfx::Rect::XYWH(0, 32, 1920, 1048));
  EXPECT_EQ(workAreaWithin(kRight.bounds, desktop), gfx::Rect::XYWH(1920, 32, 2560, 1408));
  EXPECT_EQ(workAreaWithin(kLeft.bounds, gfx::Rect{}), kLeft.bounds);  // none given
  EXPECT_EQ(workAreaWithin(kLeft.bounds, gfx::Rect::XYWH(5000, 0, 10, 10)), kLeft.bounds);  // elsewhere

  struct Case {
    gfx::Rect workArea;
    int width, height;
    gfx::Point at;
  } cases[] = {
      {gfx::Rect::XYWH(0, 0, 1920, 1040), 1200, 900, {360, 70}},
      {gfx::Rect::XYWH(1920, 32, 2560, 1408), 800, 600, {2800, 436}},  // on the second monitor
      {gfx::Rect::XYWH(100, 50, 1001, 601), 800, 600, {200, 50}},      // halves truncated
      {gfx::Rect::XYWH(0, 0, 1024, 600), 800, 600, {112, 0}},          // exactly as high
      {gfx::Rect::XYWH(1920, 32, 800, 500), 1200, 900, {1920, 32}},    // too large: top-left kept inside
      {gfx::Rect{{1920, 1040}, {0, 0}}, 1200, 900, {360, 70}},         // corners swapped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(placeIn(c.workArea, c.width, c.height), c.at) << c.workArea.Min.X << "," << c.workArea.Min.Y;
  }
  EXPECT_EQ(middleOf({1920, 32}, 801, 601), (gfx::Point{2320, 332}));
}

TEST(Scale, XftDPIFromTheResourceDatabase) {
  struct Case {
    const char* resources;
    int dpi;
  } cases[] = {
      {"Xft.dpi:\t144\n", 144},
      {"Xcursor.size:\t24\nXft.dpi:\t120.4\nXft.antialias:\t1\n", 120},
      {"Xft.dpi: 96\nXft.dpi: 192", 192},  // the last line counts
      {"Xft.dpi:\tlarge\n", 0},
      {"Xft.dpi:\t-96\n", 0},
      {"Xft.dpis:\t144\n", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(xftDPI(c.resources), c.dpi) << c.resources;
}

TEST(Keys, Characters) {
  EXPECT_EQ(charUnits('a'), (std::vector<uint16_t>{'a'}));
  EXPECT_EQ(charUnits(0x0436), (std::vector<uint16_t>{0x0436}));
  EXPECT_EQ(charUnits(0x1F600), (std::vector<uint16_t>{0xD83D, 0xDE00}));  // two halves beyond the BMP
  EXPECT_EQ(charUnits(0x10FFFF), (std::vector<uint16_t>{0xDBFF, 0xDFFF}));
  EXPECT_EQ(charUnits(8), (std::vector<uint16_t>{8}));  // Backspace is a character too, as typed
  EXPECT_TRUE(charUnits(0x7F).empty());                 // Delete is only a key
  EXPECT_TRUE(charUnits(0xD800).empty());
  EXPECT_TRUE(charUnits(0x110000).empty());
  EXPECT_TRUE(charUnits(0).empty());
}

TEST(Frame, ToBGRASwapsRedAndBlueRowByRow) {
  gfx::RGBA img = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, 3, 2));
  img.Set(0, 0, {10, 20, 30, 40});
  img.Set(2, 1, {255, 0, 128, 255});
  std::vector<uint8_t> out(3 * 2 * 4, 0xEE);
  gfx::ToBGRA(img, out.data(), img.Bounds);
  EXPECT_EQ((std::vector<uint8_t>(out.begin(), out.begin() + 4)), (std::vector<uint8_t>{30, 20, 10, 40}));
  EXPECT_EQ((std::vector<uint8_t>(out.end() - 4, out.end())), (std::vector<uint8_t>{128, 0, 255, 255}));
  EXPECT_EQ(out[4 * 4 + 3], 0);  // a transparent pixel stays transparent

  // Only the area is written, at its own place; an area reaching outside is clipped.
  std::vector<uint8_t> part(3 * 2 * 4, 0xEE);
  gfx::ToBGRA(img, part.data(), gfx::Rect::XYWH(2, 1, 5, 5));
  EXPECT_EQ((std::vector<uint8_t>(part.end() - 4, part.end())), (std::vector<uint8_t>{128, 0, 255, 255}));
  EXPECT_EQ(std::count(part.begin(), part.end() - 4, 0xEE), 5 * 4);
}

}  // namespace
}  // namespace vxo::ui::window
