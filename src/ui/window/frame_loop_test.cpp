// The frame loop under a fake native window that records what the loop asks of it
// (resizes, presented rectangles, timer periods, wake-ups, cursors). The test stands in
// for the system's loop: it calls Woken after wake-ups and Tick for the timer.
#include "ui/window/frame_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>

#include "base/fmt.h"

namespace vxo::ui::window {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Presented {
  gfx::Rect area;
  bool layered;
  bool operator==(const Presented&) const = default;
};

class FakeNative final : public NativeWindow {
 public:
  Result<void> ResizeSurface(int width, int height) override {
    pixels.clear();
    if (failResize) return Fail(Error("no memory for the surface"));
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    resizes.push_back({width, height});
    return {};
  }
  uint8_t* Pixels() override { return pixels.empty() ? nullptr : pixels.data(); }
  Result<void> PresentLayered(const gfx::Rect& area) override {
    ++layeredAttempts;
    if (failLayered) return Fail(Error("refused"));
    presented.push_back({area, true});
    return {};
  }
  void PresentOpaque(const gfx::Rect& area) override { presented.push_back({area, false}); }
  void ArmTimer(milliseconds period) override { periods.push_back(period); }
  void Wake() override { wakes.fetch_add(1); }
  std::optional<std::string> ClipboardText() override { return clipboard; }
  void SetCursor(gfx::Cursor c) override { cursors.push_back(c); }

  bool failResize = false, failLayered = false;
  std::optional<std::string> clipboard;
  std::vector<uint8_t> pixels;
  std::vector<std::pair<int, int>> resizes;
  std::vector<Presented> presented;
  std::vector<milliseconds> periods;
  std::vector<gfx::Cursor> cursors;
  std::atomic<int> wakes{0};
  int layeredAttempts = 0;
};

// A small scene (80 by 60) with a control at 20,20-60,40, drawn through the composer.
// Each render shades the background anew, so that every re-render changes the whole
// frame; `renderCost` is spent in every render, to make painting dear.
class FakeScene final : public Scene, public gfx::Parts, public Paced, public SplitTicker {
 public:
  static constexpr int kWidth = 80, kHeight = 60;
  static constexpr gfx::Rect kControl = {{20, 20}, {60, 40}};

  void Char(uint32_t code) override { calls.push_back(Sprintf("char %v", code)); }
  gfx::Cursor CursorAt(gfx::Point p) override { return kControl.Contains(p) ? gfx::CursorHand : gfx::CursorArrow; }
  bool Interactive(gfx::Point p) override { return kControl.Contains(p); }
  void Key(int vk, gfx::KeyModifiers mods) override {
    calls.push_back(Sprintf("key %v mods %v", vk, static_cast<int>(mods.bits)));
  }
  void MouseDown(gfx::Point p) override { calls.push_back(Sprintf("down %v,%v", p.X, p.Y)); }
  void MouseMove(gfx::Point p, bool inside) override {
    calls.push_back(Sprintf("move %v,%v %v", p.X, p.Y, inside ? "in" : "out"));
  }
  void MouseUp(gfx::Point p) override { calls.push_back(Sprintf("up %v,%v", p.X, p.Y)); }
  void Paste(const std::string& text) override { calls.push_back("paste " + text); }
  void Render(gfx::Canvas& canvas) override {
    ++renders;
    spend();
    const uint8_t shade = static_cast<uint8_t>(++shades);
    canvas.FillRect(gfx::Rect::XYWH(0, 0, kWidth, kHeight), gfx::Color{shade, shade, shade, 0xFF});
    canvas.FillRect(kControl, gfx::Color{0x20, 0x40, 0x60, 0xFF});
  }
  bool HasEffects() override { return effects; }
  void RenderEffects(gfx::Canvas&, double) override {}
  void RenderLower(gfx::Canvas& canvas) override { Render(canvas); }
  void RenderUpper(gfx::Canvas&) override {}
  std::chrono::nanoseconds TickInterval() override { return wish; }
  TickResult TickParts() override {
    ++ticks;
    return next;
  }

  void spend() const {
    if (renderCost.count() > 0) std::this_thread::sleep_for(renderCost);
  }

  std::vector<std::string> calls;
  std::chrono::nanoseconds wish{0};
  milliseconds renderCost{0};
  bool effects = false;
  TickResult next;
  int renders = 0, ticks = 0;
  int shades = 0;  // never cleared: each render differs from the one before
};

// A scene without Parts (drawn on the logical canvas) that only knows Ticker.
class PlainTickerScene final : public Scene, public Ticker {
 public:
  void Char(uint32_t) override {}
  gfx::Cursor CursorAt(gfx::Point) override { return gfx::CursorArrow; }
  bool Interactive(gfx::Point) override { return false; }
  void Key(int, gfx::KeyModifiers) override {}
  void MouseDown(gfx::Point) override {}
  void MouseMove(gfx::Point, bool) override {}
  void MouseUp(gfx::Point) override {}
  void Paste(const std::string&) override {}
  void Render(gfx::Canvas&) override { ++renders; }
  bool Tick() override { return changed; }
  bool changed = false;
  int renders = 0;
};

const gfx::Rect kWideWorkArea = gfx::Rect::XYWH(0, 0, 1920, 1040);

// A loop sized at 96 DPI (80 by 60 device pixels), started, its first paint done (at
// `renderCost`) and the records cleared.
struct Started {
  explicit Started(int dpi = 96, milliseconds renderCost = milliseconds(0)) {
    scene.renderCost = renderCost;
    EXPECT_TRUE(loop.Rescale(dpi, kWideWorkArea));
    loop.Start();
    loop.Woken();
    clear();
  }
  void clear() {
    native.presented.clear();
    native.periods.clear();
    native.cursors.clear();
    native.wakes = 0;
    scene.calls.clear();
    scene.renders = 0;
  }
  FakeNative native;
  FakeScene scene;
  FrameLoop loop{scene, FakeScene::kWidth, FakeScene::kHeight, native};
};

TEST(FrameLoopTest, StartShowsTheWholeFrameOnceAndIdlesAt250ms) {
  FakeNative native;
  FakeScene scene;
  FrameLoop loop(scene, FakeScene::kWidth, FakeScene::kHeight, native);
  ASSERT_TRUE(loop.Rescale(144, kWideWorkArea));
  EXPECT_THAT(native.resizes, ElementsAre(std::pair{120, 90}));
  EXPECT_EQ(loop.Scale(), 1.5);
  loop.Start();
  EXPECT_EQ(native.wakes, 1);
  EXPECT_THAT(native.periods, ElementsAre(milliseconds(250)));
  loop.Woken();
  EXPECT_THAT(native.presented, ElementsAre(Presented{gfx::Rect::XYWH(0, 0, 120, 90), true}));
  // The frame reached the pixels as BGRA: the control's colour at its device place.
  const size_t at = (static_cast<size_t>(45) * 120 + 45) * 4;
  EXPECT_THAT(std::vector<uint8_t>(native.pixels.begin() + at, native.pixels.begin() + at + 4),
              ElementsAre(0x60, 0x40, 0x20, 0xFF));
}

TEST(FrameLoopTest, PostedClosuresRunOnTheLoopInOrderAndAFailureStopsOnlyItself) {
  Started s;
  std::vector<int> ran;
  std::vector<std::string> panics;
  SetOnPanic([&](const std::string& value, const std::string&) { panics.push_back(value); });
  std::thread other([&] {
    for (int i = 0; i < 50; ++i) s.loop.Post([&ran, i] { ran.push_back(i); });
  });
  other.join();
  s.loop.Post([] { throw std::runtime_error("closure failed"); });
  s.loop.Post([&] { ran.push_back(50); });
  EXPECT_EQ(s.native.wakes, 52);
  EXPECT_THAT(ran, IsEmpty());  // nothing runs before the loop is woken
  s.loop.Woken();
  SetOnPanic(nullptr);
  ASSERT_EQ(ran.size(), 51u);
  for (int i = 0; i <= 50; ++i) EXPECT_EQ(ran[static_cast<size_t>(i)], i);
  ASSERT_EQ(panics.size(), 1u);
  EXPECT_THAT(panics[0], ::testing::HasSubstr("closure failed"));
  // The queue was taken whole: a second wake-up runs nothing again.
  s.loop.Woken();
  EXPECT_EQ(ran.size(), 51u);
}

TEST(FrameLoopTest, RedrawRequestsCoalesceIntoOnePaint) {
  Started s;
  s.loop.Redraw();
  s.loop.Redraw();
  s.loop.Redraw();
  EXPECT_EQ(s.native.wakes, 1);
  s.loop.Woken();
  s.loop.Woken();
  EXPECT_EQ(s.scene.renders, 1);  // the layers were re-rendered once
  EXPECT_EQ(s.native.presented.size(), 1u);
  // Painted: the next request is a new one.
  s.loop.Redraw();
  EXPECT_EQ(s.native.wakes, 2);
}

TEST(FrameLoopTest, WhileEffectsAnimateARedrawWaitsForTheNextTick) {
  Started s;
  s.scene.effects = true;
  s.scene.wish = milliseconds(40);
  s.loop.Tick();
  ASSERT_EQ(s.loop.TimerPeriod(), milliseconds(40));
  s.clear();
  s.loop.Redraw();
  s.loop.Woken();
  EXPECT_EQ(s.scene.renders, 0);
  s.loop.Tick();
  EXPECT_EQ(s.scene.renders, 1);
}

TEST(FrameLoopTest, TheTimerPeriodFollowsTheWishAndThePaintCost) {
  struct Case {
    const char* name;
    std::chrono::nanoseconds wish;
    milliseconds renderCost;
    milliseconds atLeast, atMost;
  };
  const Case cases[] = {
      {"no wish", milliseconds(0), milliseconds(0), milliseconds(250), milliseconds(250)},
      {"a wish of 250 ms or more", milliseconds(300), milliseconds(0), milliseconds(250), milliseconds(250)},
      {"a cheap paint gets the wish", milliseconds(40), milliseconds(0), milliseconds(40), milliseconds(40)},
      {"the wish in whole milliseconds", std::chrono::microseconds(40900), milliseconds(0), milliseconds(40),
       milliseconds(40)},
      // Painting would take more than a quarter of the thread: four times its cost.
      {"a dear paint slows the timer", milliseconds(16), milliseconds(10), milliseconds(40), milliseconds(250)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Started s(96, c.renderCost);  // the first paint's cost is taken as it is
    s.scene.wish = c.wish;
    s.scene.next = {false, true};  // every tick changes the scene and repaints it
    s.loop.Tick();
    s.loop.Tick();
    EXPECT_EQ(s.scene.ticks, 2);
    EXPECT_GE(s.loop.TimerPeriod(), c.atLeast);
    EXPECT_LE(s.loop.TimerPeriod(), c.atMost);
    // The native timer is set only when the period changes.
    for (size_t i = 1; i < s.native.periods.size(); ++i) EXPECT_NE(s.native.periods[i], s.native.periods[i - 1]);
  }
}

TEST(FrameLoopTest, TicksRepaintOnlyWhatTheSceneReportsChanged) {
  Started s;
  s.scene.next = {false, false};
  s.loop.Tick();
  EXPECT_TRUE(s.native.presented.empty());
  s.scene.next = {false, true};
  s.loop.Tick();
  EXPECT_EQ(s.scene.renders, 1);

  // A scene that only offers Ticker: a true Tick re-renders it.
  FakeNative native;
  PlainTickerScene plain;
  FrameLoop loop(plain, 40, 30, native);
  ASSERT_TRUE(loop.Rescale(96, kWideWorkArea));
  loop.Tick();
  EXPECT_EQ(plain.renders, 0);
  plain.changed = true;
  loop.Tick();
  EXPECT_EQ(plain.renders, 1);
  EXPECT_THAT(native.presented, ElementsAre(Presented{gfx::Rect::XYWH(0, 0, 40, 30), true}));
}

TEST(FrameLoopTest, MinimisedPaintsNothingAndRestoringRepaintsAtOnce) {
  Started s;
  s.scene.wish = milliseconds(40);
  s.scene.next = {false, true};
  s.loop.Tick();
  ASSERT_EQ(s.loop.TimerPeriod(), milliseconds(40));
  s.clear();
  s.loop.Minimized();
  EXPECT_EQ(s.loop.TimerPeriod(), milliseconds(250));
  s.loop.Redraw();
  s.loop.Woken();
  s.loop.Tick();
  EXPECT_TRUE(s.native.presented.empty());
  EXPECT_EQ(s.scene.ticks, 1);  // a minimised tick does not advance the scene
  s.loop.Restored();
  EXPECT_THAT(s.native.presented, ElementsAre(Presented{gfx::Rect::XYWH(0, 0, 80, 60), true}));
  EXPECT_EQ(s.loop.TimerPeriod(), milliseconds(40));
  // Restoring a window that was not minimised does nothing.
  s.loop.Restored();
  EXPECT_EQ(s.native.presented.size(), 1u);
}

TEST(FrameLoopTest, InputReachesTheSceneInLogicalPoints) {
  Started s(144);  // scale 1.5
  s.native.clipboard = "copied";
  s.loop.PointerMoved(31, 31);  // logical 20,20: the control's corner
  s.loop.PointerMoved(29, 29);  // logical 19,19: the background
  EXPECT_FALSE(s.loop.ButtonDown(10, 10));  // the background: the system's window drags
  s.loop.ButtonUp(10, 10);                  // after a drag: nothing for the scene
  EXPECT_TRUE(s.loop.ButtonDown(46, 46));
  s.loop.ButtonUp(47, 47);
  s.loop.PointerLeft(gfx::Point{40, 40});
  s.loop.PointerLeft(std::nullopt);
  s.loop.Key(gfx::vk::V, gfx::ModCtrl);
  s.loop.Key(gfx::vk::Return, gfx::ModShift);
  s.loop.Key(0, {});
  s.loop.Char(0xD83D);
  s.loop.Char(0xDE00);
  s.native.clipboard.reset();
  s.loop.Key(gfx::vk::V, gfx::ModCtrl);  // no text: neither Paste nor Key
  EXPECT_THAT(s.scene.calls, ElementsAre("move 20,20 in", "move 19,19 in", "down 30,30", "up 31,31",
                                         "move 26,26 in", "move 0,0 out", "paste copied", "key 13 mods 1",
                                         "char 55357", "char 56832"));
  EXPECT_THAT(s.native.cursors, ElementsAre(gfx::CursorHand, gfx::CursorArrow, gfx::CursorHand, gfx::CursorArrow));
}

TEST(FrameLoopTest, AFailureInAKeyLeavesTheCharactersDelivered) {
  std::vector<std::string> panics;
  SetOnPanic([&](const std::string& value, const std::string&) { panics.push_back(value); });
  struct FailingScene final : Scene {
    void Char(uint32_t c) override { chars.push_back(c); }
    gfx::Cursor CursorAt(gfx::Point) override { return gfx::CursorArrow; }
    bool Interactive(gfx::Point) override { return false; }
    void Key(int, gfx::KeyModifiers) override { throw std::runtime_error("key failed"); }
    void MouseDown(gfx::Point) override {}
    void MouseMove(gfx::Point, bool) override {}
    void MouseUp(gfx::Point) override {}
    void Paste(const std::string&) override {}
    void Render(gfx::Canvas&) override {}
    std::vector<uint32_t> chars;
  } failing;
  FakeNative native;
  FrameLoop loop(failing, 40, 30, native);
  loop.Key(0x41, {});
  loop.Char('a');
  SetOnPanic(nullptr);
  EXPECT_THAT(failing.chars, ElementsAre(uint32_t{'a'}));
  ASSERT_EQ(panics.size(), 1u);
  EXPECT_THAT(panics[0], ::testing::HasSubstr("key failed"));
}

TEST(FrameLoopTest, ADPIChangeRebuildsAndRepaintsAndAFailedRebuildLeavesItUnpainted) {
  Started s;
  s.loop.DPIChanged(96, kWideWorkArea);  // the same DPI: nothing
  EXPECT_EQ(s.native.resizes.size(), 1u);
  EXPECT_TRUE(s.native.presented.empty());

  s.loop.DPIChanged(192, kWideWorkArea);
  EXPECT_EQ(s.native.resizes.back(), (std::pair{160, 120}));
  EXPECT_THAT(s.native.presented, ElementsAre(Presented{gfx::Rect::XYWH(0, 0, 160, 120), true}));
  EXPECT_EQ(s.loop.DPI(), 192);

  s.clear();
  s.native.failResize = true;
  s.loop.DPIChanged(144, kWideWorkArea);
  s.loop.Redraw();
  s.loop.Woken();
  EXPECT_TRUE(s.native.presented.empty());
  s.native.failResize = false;
  s.loop.DPIChanged(96, kWideWorkArea);
  EXPECT_THAT(s.native.presented, ElementsAre(Presented{gfx::Rect::XYWH(0, 0, 80, 60), true}));

  FakeNative native;
  native.failResize = true;
  FrameLoop loop(s.scene, 80, 60, native);
  auto r = loop.Rescale(96, kWideWorkArea);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "window: creating the drawing surface: no memory for the surface");
}

// A display change (a new resolution, a monitor gone) rebuilds only when the scale or
// the DPI it asks for differs.
TEST(FrameLoopTest, ADisplayChangeRebuildsWhenTheScaleItAsksForDiffers) {
  Started s(192);
  s.loop.DisplayChanged(192, gfx::Rect::XYWH(0, 0, 1280, 680));  // still room for 160 by 120
  EXPECT_EQ(s.native.resizes.size(), 1u);
  EXPECT_TRUE(s.native.presented.empty());

  s.loop.DisplayChanged(192, gfx::Rect::XYWH(0, 0, 140, 100));  // (100 - 16) / 60 = 1.4
  EXPECT_EQ(s.native.resizes.back(), (std::pair{112, 84}));
  EXPECT_THAT(s.native.presented, ElementsAre(Presented{gfx::Rect::XYWH(0, 0, 112, 84), true}));

  s.clear();
  s.loop.DisplayChanged(96, gfx::Rect::XYWH(0, 0, 140, 100));  // a new DPI
  EXPECT_EQ(s.native.resizes.back(), (std::pair{80, 60}));
  EXPECT_EQ(s.loop.DPI(), 96);
}

TEST(FrameLoopTest, ARefusedLayeredPresentationIsReportedOnceAndPaintsOpaqueForGood) {
  Started s(144);
  std::vector<std::string> reports;
  SetOnLayeredFailure([&](const Error& e, int w, int h, int dpi) {
    reports.push_back(Sprintf("%v %vx%v %v", e.Message(), w, h, dpi));
  });
  s.native.failLayered = true;
  s.scene.next = {false, true};
  s.loop.Tick();
  s.loop.Tick();
  SetOnLayeredFailure(nullptr);
  EXPECT_THAT(reports, ElementsAre("refused 120x90 144"));
  EXPECT_EQ(s.native.layeredAttempts, 2);  // the first paint at start, and the failed one
  EXPECT_FALSE(s.loop.Layered());
  ASSERT_EQ(s.native.presented.size(), 2u);
  for (const Presented& p : s.native.presented) EXPECT_EQ(p, (Presented{gfx::Rect::XYWH(0, 0, 120, 90), false}));
}

TEST(FrameLoopTest, ClosingEndsTheLoopAndDropsLaterPosts) {
  Started s;
  int ran = 0;
  s.loop.Post([&] { ++ran; });  // queued, but the window closes first
  s.native.wakes = 0;
  std::thread closer([&] { s.loop.Close(); });
  closer.join();
  s.loop.Close();  // once only
  EXPECT_TRUE(s.loop.Closed());
  EXPECT_EQ(s.native.wakes, 1);  // the system's loop wakes to destroy the window
  std::thread poster([&] {
    for (int i = 0; i < 10; ++i) s.loop.Post([&] { ++ran; });
  });
  poster.join();
  EXPECT_EQ(s.native.wakes, 1);
  s.loop.Redraw();
  s.loop.Woken();
  s.scene.next = {true, true};
  s.loop.Tick();
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(s.scene.ticks, 0);
  s.loop.Stop();
  EXPECT_EQ(s.loop.TimerPeriod(), milliseconds(0));
  EXPECT_EQ(s.native.periods.back(), milliseconds(0));
}

}  // namespace
}  // namespace vxo::ui::window
