/*
 * Drives the scene with recording fake layers and checks where input, drawing and ticks end up. A
 * fixture builds the scene around a main layer, counts its redraw requests and supplies a clock
 * that moves only when a test sets it, so the tooltip's delay is checked to the millisecond. Tests
 * push panels, send pointer and key events, then read the call lists of the layers, the tooltip's
 * state or the pixels of a small canvas. A push asks for a redraw itself, so tests that count
 * redraws afterwards first set the counter to zero.
 */
#include "ui/views/scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/views/views_testing.h"
#include "ui/widgets/image_button.h"

namespace vxo::ui::views {
namespace {

using namespace std::chrono_literals;
using testing::ContainerLayer;
using testing::FullLayer;
using testing::NewCanvas;
using testing::PlainLayer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// All opaque: painting one of these over another leaves exactly the new value, so pixels can be
// compared by equality.
constexpr gfx::Color kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kGrey{40, 40, 40, 255}, kWhite{255, 255, 255, 255}, kYellow{255, 255, 0, 255};

// A scene with a counted Redraw and a clock the test moves.
struct Fixture {
  // Must stay declared before the scene: members are initialised in declaration order, and the
  // scene is built from this one.
  std::shared_ptr<Layer> main;
  std::unique_ptr<Scene> scene;
  int redraws = 0;
  // Starts an hour after the clock's zero, so that a real moment in a test is never equal to a
  // default-constructed time point.
  widgets::TimePoint now = widgets::TimePoint{} + 1h;

  explicit Fixture(std::shared_ptr<Layer> m) : main(std::move(m)), scene(NewScene(main)) {
    // Both callbacks hold the fixture's address, so a fixture has to stay where it was built;
    // moving it would leave them pointing at the old object.
    scene->Redraw = [this] { ++redraws; };
    scene->Now = [this] { return now; };
  }
};

// The button has no art and paints nothing that could disturb a pixel check; its rectangle and
// tooltip text are what the tests use.
std::shared_ptr<widgets::ImageButton> ButtonWithTip(gfx::Rect r, std::string tip) {
  auto b = std::make_shared<widgets::ImageButton>(r, nullptr, nullptr, nullptr);
  b->SetTooltip(std::move(tip));
  return b;
}

// An opaque, easily recognised tooltip drawn with the compiled-in face.
TooltipStyle TestTip() {
  // Starts from the default style, so sizes not set here follow it. The opaque background and
  // border give exact pixel values, and without a shadow the text adds no further blended pixels.
  TooltipStyle s = DefaultTooltipStyle();
  s.Fonts = testing::TestFonts();
  s.Background = kGrey;
  s.Border = kWhite;
  s.Text.Shadow.reset();
  return s;
}

// The main layer is set up to accept everything, so input that leaked past the panel would show in
// its call list. The shortcut count stays 0 because the panel uses the key itself.
TEST(SceneInput, PanelsAreModal) {
  auto main = std::make_shared<FullLayer>();
  main->usesKeys = main->usesPaste = true;
  main->changes = true;
  main->interactive = gfx::Rect::XYWH(0, 0, 100, 100);
  auto panel = std::make_shared<FullLayer>();
  panel->usesKeys = panel->usesPaste = true;
  Fixture f(main);
  int shortcuts = 0;
  f.scene->OnKey = [&](int) { ++shortcuts; };
  f.scene->PushOverlay(panel);
  // The main view lets go of the pointer as the panel comes (its hover ends), then gets
  // nothing more.
  EXPECT_THAT(main->calls, ElementsAre("leave"));
  // Drops the "leave" caused by the push, so that the list stays empty unless later input gets
  // through.
  main->calls.clear();

  f.scene->MouseMove({5, 5}, true);
  f.scene->MouseDown({5, 5});
  f.scene->MouseUp({5, 5});
  f.scene->Key(gfx::vk::Return, {});
  f.scene->Char('a');
  f.scene->Paste("text");
  EXPECT_THAT(main->calls, IsEmpty());
  EXPECT_TRUE(main->ticks.empty());
  EXPECT_THAT(panel->calls, ElementsAre("move", "down", "up", "key", "char", "paste"));
  EXPECT_EQ(shortcuts, 0);

  // Once the panel is gone the main view has the input again.
  f.scene->Remove(panel.get());
  // The expected list holds just "down" and "key": removing the panel does not by itself send the
  // main view a move.
  f.scene->MouseDown({5, 5});
  f.scene->Key(gfx::vk::Return, {});
  EXPECT_THAT(main->calls, ElementsAre("down", "key"));
}

// The same modality as above, but with a real button in a container: hover, tooltip and click are
// observed on the widget rather than in a call list.
TEST(SceneInput, ClickOnMainButtonUnderPanelDoesNothing) {
  auto c = widgets::NewContainer(gfx::Rect::XYWH(0, 0, 200, 100));
  auto start = ButtonWithTip(gfx::Rect::XYWH(10, 10, 50, 20), "Start");
  int clicks = 0;
  start->OnClick = [&] { ++clicks; };
  c->Add(start);
  Fixture f(std::make_shared<ContainerLayer>(c));
  f.scene->SetTooltip(TestTip());
  // The pointer rests on the button, whose tooltip shows, when the panel comes.
  f.scene->MouseMove({20, 20}, true);
  // The full delay of rest, so that the tick below makes the tooltip visible before the panel
  // arrives.
  f.now += 500ms;
  ASSERT_TRUE(f.scene->Tick());
  ASSERT_TRUE(start->Hovered());
  auto panel = std::make_shared<PlainLayer>();
  f.scene->PushOverlay(panel);
  EXPECT_FALSE(start->Hovered());  // no glow stays on behind the panel
  EXPECT_FALSE(f.scene->Tip().visible);

  f.scene->MouseMove({20, 20}, true);
  f.scene->MouseDown({20, 20});
  f.scene->MouseUp({20, 20});
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(start->Hovered());

  f.scene->Remove(panel.get());
  // No move comes first: the press and release alone are enough for a click, although the push had
  // ended the button's hover.
  f.scene->MouseDown({20, 20});
  f.scene->MouseUp({20, 20});
  EXPECT_EQ(clicks, 1);
}

TEST(SceneInput, KeysFallThroughToShortcutsWhenUnused) {
  struct Case {
    const char* name;
    bool panel, handler, uses;
    int wantShortcut;  // the key passed to OnKey, 0 for none
    // Counted from after the push. A used key asks for one frame; a key handed on to the shortcuts
    // asks for none.
    int wantRedraws;
  };
  const Case cases[] = {
      {"panel uses the key", true, true, true, 0, 1},
      {"panel ignores the key", true, true, false, gfx::vk::F9, 0},
      {"panel without keyboard", true, false, false, gfx::vk::F9, 0},
      {"main view uses the key", false, true, true, 0, 1},
      {"main view without keyboard", false, false, false, gfx::vk::F9, 0},
  };
  // Each case builds one layer under test, which serves as the panel or as the main view. It is
  // either a layer with a keyboard that uses or ignores the key, or a plain layer that takes no
  // keys at all.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<Layer> target;
    if (c.handler) {
      auto l = std::make_shared<FullLayer>();
      l->usesKeys = c.uses;
      target = l;
    } else {
      target = std::make_shared<PlainLayer>();
    }
    auto main = std::make_shared<FullLayer>();
    main->usesKeys = true;  // never asked while a panel shows
    Fixture f(c.panel ? std::shared_ptr<Layer>(main) : target);
    if (c.panel) f.scene->PushOverlay(target);
    // The push above has already asked for a frame, which must not count towards the key's.
    f.redraws = 0;
    int got = 0;
    f.scene->OnKey = [&](int k) { got = k; };
    // The handler takes only the key code, so it gets F9 without the Ctrl that was held.
    f.scene->Key(gfx::vk::F9, gfx::ModCtrl);
    EXPECT_EQ(got, c.wantShortcut);
    EXPECT_EQ(f.redraws, c.wantRedraws);
    if (c.panel) {
      EXPECT_THAT(main->calls, ElementsAre("leave"));  // from the push; no key reached it
    }
  }
}

// Calling an empty std::function throws, so the scene has to test the shortcut handler before
// using it. Characters and pasted text for a layer without a keyboard are dropped without a
// redraw.
TEST(SceneInput, UnsetShortcutHandlerAndCharsWithoutKeyboard) {
  Fixture f(std::make_shared<PlainLayer>());
  f.scene->Key(gfx::vk::F1, {});  // no OnKey: nothing happens
  f.scene->Char('x');
  f.scene->Paste("x");
  EXPECT_EQ(f.redraws, 0);
}

TEST(SceneInput, RedrawsOnlyOnChange) {
  auto main = std::make_shared<FullLayer>();
  Fixture f(main);
  // With its flags at their defaults the layer reports no change and uses neither text nor paste,
  // so these five calls ask for no frame.
  f.scene->MouseMove({1, 1}, true);
  f.scene->MouseDown({1, 1});
  f.scene->MouseUp({1, 1});
  f.scene->Paste("ignored");
  f.scene->Char('x');
  EXPECT_EQ(f.redraws, 0);

  // The same five calls again, now with a layer that reacts: five redraws, none of them left over
  // from the first round.
  main->changes = main->usesPaste = main->usesKeys = true;
  f.scene->MouseMove({1, 1}, true);
  f.scene->MouseDown({1, 1});
  f.scene->MouseUp({1, 1});
  f.scene->Paste("used");
  f.scene->Char('x');
  EXPECT_EQ(f.redraws, 5);
}

TEST(SceneInput, CursorComesFromTheTarget) {
  auto main = std::make_shared<PlainLayer>();
  main->cursor = gfx::CursorHand;
  auto panel = std::make_shared<PlainLayer>();
  panel->cursor = gfx::CursorText;
  Fixture f(main);
  EXPECT_EQ(f.scene->CursorAt({1, 1}), gfx::CursorHand);
  f.scene->PushOverlay(panel);
  EXPECT_EQ(f.scene->CursorAt({1, 1}), gfx::CursorText);
}

TEST(SceneStack, PushRemoveContainsAndTopBounds) {
  Fixture f(std::make_shared<PlainLayer>());
  auto a = std::make_shared<FullLayer>();
  a->bounds = gfx::Rect::XYWH(10, 20, 30, 40);
  auto b = std::make_shared<PlainLayer>();
  auto stranger = std::make_shared<PlainLayer>();

  // False because the stack is empty; further down the same result comes from a top panel that has
  // no rectangle.
  EXPECT_FALSE(f.scene->TopOverlayBounds().second);
  f.scene->PushOverlay(a);
  EXPECT_EQ(f.redraws, 1);
  EXPECT_EQ(f.scene->TopOverlayBounds(), std::make_pair(gfx::Rect::XYWH(10, 20, 30, 40), true));
  f.scene->PushOverlay(b);
  // The stack is now a, b, a. The same layer may be on it twice, which is what makes the order of
  // removal below visible.
  f.scene->PushOverlay(a);
  EXPECT_TRUE(f.scene->Contains(b.get()));
  EXPECT_FALSE(f.scene->Contains(stranger.get()));

  // A layer not on the stack: nothing changes, nothing is redrawn.
  f.redraws = 0;
  f.scene->Remove(stranger.get());
  EXPECT_EQ(f.redraws, 0);
  EXPECT_EQ(f.scene->Overlays().size(), 3u);

  // Only the first occurrence goes.
  f.scene->Remove(a.get());
  EXPECT_EQ(f.redraws, 1);
  ASSERT_EQ(f.scene->Overlays().size(), 2u);
  // Taking the lower a out of a, b, a leaves b, a. Had the top one gone instead, the order would
  // be a, b.
  EXPECT_EQ(f.scene->Overlays()[0].get(), b.get());
  EXPECT_EQ(f.scene->Overlays()[1].get(), a.get());
  EXPECT_TRUE(f.scene->TopOverlayBounds().second);

  // Takes the second a as well, which leaves b, a plain layer, on top.
  f.scene->Remove(a.get());
  // The top panel has no rectangle.
  EXPECT_FALSE(f.scene->TopOverlayBounds().second);
  EXPECT_FALSE(f.scene->Contains(a.get()));
}

TEST(SceneStack, SetMainKeepsPanelsAndRedraws) {
  Fixture f(std::make_shared<PlainLayer>());
  auto panel = std::make_shared<PlainLayer>();
  f.scene->PushOverlay(panel);
  auto next = std::make_shared<PlainLayer>();
  // Forgets the push, so that the single redraw below belongs to the replacement of the main
  // layer.
  f.redraws = 0;
  f.scene->SetMain(next);
  EXPECT_EQ(f.redraws, 1);
  EXPECT_EQ(f.scene->Main().get(), next.get());
  EXPECT_TRUE(f.scene->Contains(panel.get()));
}

// With a panel up, a point counts as interactive inside the panel's rectangle or over one of its
// controls, and the main view is not asked. Without a panel, only the main view's controls count.
TEST(SceneInput, InteractiveForTheDragRule) {
  auto main = std::make_shared<PlainLayer>();
  main->interactive = gfx::Rect::XYWH(0, 0, 10, 10);
  auto boxed = std::make_shared<FullLayer>();
  boxed->bounds = gfx::Rect::XYWH(50, 50, 20, 20);
  boxed->interactive = gfx::Rect::XYWH(90, 90, 5, 5);  // a control outside the rectangle
  auto loose = std::make_shared<PlainLayer>();
  loose->interactive = gfx::Rect::XYWH(30, 30, 5, 5);

  struct Case {
    const char* name;
    std::shared_ptr<Layer> panel;
    gfx::Point p;
    bool want;
  };
  // The right and bottom edges are exclusive: the box at 50 with size 20 covers 50 to 69, so (69,
  // 69) is inside and (70, 55) is not. The control at 90 to 94 lies outside the box and still
  // counts.
  const Case cases[] = {
      {"main control", nullptr, {5, 5}, true},
      {"main background", nullptr, {50, 50}, false},
      {"anywhere in the panel", boxed, {69, 69}, true},
      {"panel's control outside its rectangle", boxed, {92, 92}, true},
      {"main control under a panel", boxed, {5, 5}, false},
      {"just outside the panel", boxed, {70, 55}, false},
      {"panel without rectangle: its control", loose, {31, 31}, true},
      {"panel without rectangle: elsewhere", loose, {5, 5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(main);
    if (c.panel) f.scene->PushOverlay(c.panel);
    EXPECT_EQ(f.scene->Interactive(c.p), c.want);
  }
}

// The start button of an 800 × 600 scene, with a tooltip, and a button without one.
struct TipButtons {
  // Reaches the right edge of the scene at x = 800, so a pointer near its end leaves no room for a
  // tooltip on the right.
  std::shared_ptr<widgets::ImageButton> button = ButtonWithTip(gfx::Rect::XYWH(600, 100, 200, 40), "Start the game");
  std::shared_ptr<widgets::ImageButton> quiet = ButtonWithTip(gfx::Rect::XYWH(0, 100, 100, 40), "");

  // Wraps the same two buttons in a new container, so a test can compare the tracked widget with
  // the members.
  std::shared_ptr<Layer> MainView() const {
    auto c = widgets::NewContainer(gfx::Rect::XYWH(0, 0, 800, 600));
    c->Add(button);
    c->Add(quiet);
    return std::make_shared<ContainerLayer>(c);
  }
};

// The order of the bases matters: the buttons must exist before the fixture's constructor argument
// calls MainView(), which adds them to the container.
struct TipFixture : TipButtons, Fixture {
  TipFixture() : Fixture(MainView()) { scene->SetTooltip(TestTip()); }
};

TEST(SceneTooltip, ShowsAfterTheDelayOfRest) {
  TipFixture f;
  const widgets::TimePoint t0 = f.now;
  f.scene->MouseMove({750, 110}, true);
  EXPECT_EQ(f.scene->Tip().text, "Start the game");
  EXPECT_FALSE(f.scene->Tip().visible);
  EXPECT_EQ(f.scene->TickInterval(), 100ms);

  // Moving on the same button keeps the arrival time.
  f.now = t0 + 300ms;
  f.scene->MouseMove({760, 112}, true);
  // 499 ms after the arrival, but only 199 ms after the last move. Since the next millisecond
  // shows the tooltip, the delay runs from the arrival, while the position used is that of the
  // last move, (760, 112).
  f.now = t0 + 499ms;
  EXPECT_FALSE(f.scene->TickParts().rest);
  EXPECT_FALSE(f.scene->Tip().visible);
  f.now = t0 + 500ms;
  EXPECT_TRUE(f.scene->TickParts().rest);
  EXPECT_TRUE(f.scene->Tip().visible);
  EXPECT_EQ(f.scene->Tip().pointer, (gfx::Point{760, 112}));
  // Nothing waits any more and the layers want no ticks of their own, so the interval falls from
  // 100 ms to none.
  EXPECT_EQ(f.scene->TickInterval(), 0ns);
  EXPECT_FALSE(f.scene->Tick());  // shown once

  // Leaving the button hides it and asks for a frame.
  f.redraws = 0;
  // A point over neither button, so the scene has no widget left to track.
  f.scene->MouseMove({400, 300}, true);
  EXPECT_FALSE(f.scene->Tip().visible);
  EXPECT_EQ(f.scene->Tip().widget, nullptr);
  EXPECT_EQ(f.redraws, 1);
  EXPECT_EQ(f.scene->TickInterval(), 0ns);
}

TEST(SceneTooltip, PressHidesAndTheDelayStartsOver) {
  TipFixture f;
  const widgets::TimePoint t0 = f.now;
  f.scene->MouseMove({750, 110}, true);
  f.now = t0 + 600ms;
  ASSERT_TRUE(f.scene->Tick());
  f.redraws = 0;
  f.scene->MouseDown({750, 110});
  // The press clears the text as well as the visibility, so holding still afterwards does not
  // bring the tooltip back; a new move has to start it.
  EXPECT_FALSE(f.scene->Tip().visible);
  EXPECT_TRUE(f.scene->Tip().text.empty());
  EXPECT_EQ(f.redraws, 1);
  f.scene->MouseUp({750, 110});

  // The next move over the same button tracks it afresh.
  f.now = t0 + 700ms;
  f.scene->MouseMove({751, 110}, true);
  // 500 ms after the press but only 400 ms after the move at 700 ms, so nothing shows yet. At 1200
  // ms the delay counted from that move is complete.
  f.now = t0 + 1100ms;
  EXPECT_FALSE(f.scene->Tick());
  f.now = t0 + 1200ms;
  EXPECT_TRUE(f.scene->Tick());
}

TEST(SceneTooltip, NothingPendsWithoutTextOrOutsideTheWindow) {
  TipFixture f;
  f.scene->MouseMove({50, 110}, true);  // a button without a tooltip
  // The button is tracked even though it has no text; it is the empty text that keeps a tooltip
  // from waiting.
  EXPECT_EQ(f.scene->Tip().widget, f.quiet);
  EXPECT_EQ(f.scene->TickInterval(), 0ns);
  f.now += 1s;
  EXPECT_FALSE(f.scene->Tick());

  f.scene->MouseMove({750, 110}, true);
  // It is the false flag that ends the tracking, before the delay of the button just entered could
  // run out.
  f.scene->MouseMove({0, 0}, false);  // the pointer left the window
  EXPECT_EQ(f.scene->Tip().widget, nullptr);
  f.now += 1s;
  EXPECT_FALSE(f.scene->Tick());
}

TEST(SceneTooltip, PanelHidesTheMainViewsTooltips) {
  TipFixture f;
  f.scene->PushOverlay(std::make_shared<PlainLayer>());  // cannot hit-test
  // The point lies over the main view's button, but only the top panel is asked for a widget, and
  // this one has none to give.
  f.scene->MouseMove({750, 110}, true);
  EXPECT_EQ(f.scene->Tip().widget, nullptr);
  EXPECT_EQ(f.scene->TickInterval(), 0ns);
}

TEST(SceneTooltip, DrawnRightBelowOrFlippedLeftNearTheRightEdge) {
  TipFixture f;
  // Measured with the scene's own style, so the expected corners follow the font's real metrics
  // instead of fixed numbers.
  const gfx::Point size = TooltipSize(f.scene->Tip().style, "Start the game");
  const widgets::TimePoint t0 = f.now;

  struct Case {
    const char* name;
    gfx::Point pointer;
    gfx::Point corner;
  };
  // The corner sits 12 right of and 20 below the pointer, here (622, 130). From x = 790 the left
  // edge would already be at 802, beyond the 800 wide canvas, so the box goes to the left and its
  // right end stays 4 short of the pointer.
  const Case cases[] = {
      {"room on the right", {610, 110}, {610 + 12, 130}},
      {"near the right edge", {790, 110}, {790 - size.X - 4, 130}},
  };
  ASSERT_LT(610 + 12 + size.X, 800) << "the text must fit right of the first pointer";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaving the button forgets the tooltip of the previous case. The clock can then go back to
    // t0 and the next move counts as a new arrival.
    f.scene->MouseMove({400, 300}, true);
    f.now = t0;
    f.scene->MouseMove(c.pointer, true);
    f.now = t0 + 500ms;
    ASSERT_TRUE(f.scene->Tick());
    gfx::Canvas canvas = NewCanvas(800, 600);
    f.scene->Render(canvas);
    EXPECT_EQ(canvas.At(c.corner.X, c.corner.Y), kWhite);  // border
    EXPECT_EQ(canvas.At(c.corner.X + size.X - 1, c.corner.Y + size.Y - 1), kWhite);
    EXPECT_EQ(canvas.At(c.corner.X + 1, c.corner.Y + 1), kGrey);  // padding
    // One pixel past the box on either side must still be transparent, which fixes its width and
    // position exactly; the last column inside is at size.X - 1.
    EXPECT_EQ(canvas.At(c.corner.X + size.X, c.corner.Y), gfx::Color{});
    EXPECT_EQ(canvas.At(c.corner.X - 1, c.corner.Y), gfx::Color{});
  }
}

// A main view drawn in three parts: lower red on the left, effects green in the middle
// (at the device scale), upper blue on the right; it records its ticks.
class PartsMain : public PlainLayer, public MainParts, public Paced {
 public:
  // Yellow appears in none of the three parts, so a yellow pixel proves that the layer was drawn
  // whole.
  PartsMain() {
    area = gfx::Rect::XYWH(0, 0, 30, 10);
    color = kYellow;
  }
  bool effects = true;
  window::TickResult tickResult;
  std::vector<widgets::TimePoint> ticks;
  std::vector<double> scales;
  std::chrono::nanoseconds interval{};

  void DrawLower(gfx::Canvas& c) override { c.FillRect(gfx::Rect::XYWH(0, 0, 10, 10), kRed); }
  void DrawEffects(gfx::Canvas& c, double scale) override {
    scales.push_back(scale);
    // Only the horizontal extent follows the scale, which is enough because tests read row 0: at
    // scale 2 the green covers x = 20 to 39.
    c.FillRect(gfx::Rect::XYWH(static_cast<int>(10 * scale), 0, static_cast<int>(10 * scale), 10), kGreen);
  }
  void DrawUpper(gfx::Canvas& c) override { c.FillRect(gfx::Rect::XYWH(20, 0, 10, 10), kBlue); }
  bool HasEffects() override { return effects; }
  window::TickResult TickParts(widgets::TimePoint now) override {
    ticks.push_back(now);
    return tickResult;
  }
  std::chrono::nanoseconds TickInterval() override { return interval; }
};

// `c` behind the dimming the scene lays over the main view while a panel shows.
gfx::Color Dimmed(gfx::Color c) {
  // Gets the expected value by painting on a one-pixel canvas, so it is rounded by the same
  // blending as the scene's own drawing instead of by a formula repeated here.
  gfx::Canvas one = NewCanvas(1, 1);
  if (c != gfx::Color{}) one.Set(0, 0, c);
  one.FillRect(one.Bounds(), kDim);
  return one.At(0, 0);
}

// One row of the canvas as letters: R, G, B, Y, W (white), K (grey), '.' transparent;
// r, y and b for dimmed red, yellow and blue, d for the dimming alone.
std::string Row(const gfx::Canvas& c, int y) {
  std::string out;
  for (int x = 0; x < c.Width(); ++x) {
    gfx::Color px = c.At(x, y);
    // A colour outside the list becomes '?', so an unexpected blend fails the comparison and shows
    // its place in the row. The dimming over a transparent pixel leaves kDim itself, hence 'd'.
    out.push_back(px == kRed ? 'R' : px == kGreen ? 'G' : px == kBlue ? 'B' : px == kYellow ? 'Y'
                  : px == kWhite ? 'W' : px == kGrey ? 'K' : px == gfx::Color{} ? '.'
                  : px == Dimmed(kRed) ? 'r' : px == Dimmed(kYellow) ? 'y' : px == Dimmed(kBlue) ? 'b' : px == kDim ? 'd' : '?');
  }
  return out;
}

TEST(SceneDrawing, OnePassDrawsMainThenPanelsBottomUp) {
  auto main = std::make_shared<PlainLayer>();
  main->area = gfx::Rect::XYWH(0, 0, 12, 2);
  main->color = kRed;
  auto low = std::make_shared<PlainLayer>();
  low->area = gfx::Rect::XYWH(2, 0, 6, 2);
  low->color = kGreen;
  auto high = std::make_shared<PlainLayer>();
  high->area = gfx::Rect::XYWH(5, 0, 5, 2);
  high->color = kBlue;
  Fixture f(main);
  // The lower panel covers x = 2 to 7 and the higher one 5 to 9. Green is therefore left only at 2
  // to 4, and the dimmed red shows at 0, 1, 10 and 11.
  f.scene->PushOverlay(low);
  f.scene->PushOverlay(high);
  gfx::Canvas c = NewCanvas(12, 2);
  f.scene->Render(c);
  // The main view waits dimmed; the panels over it are not.
  EXPECT_EQ(Row(c, 0), "rrGGGBBBBBrr");
  f.scene->Remove(low.get());
  f.scene->Remove(high.get());
  // The canvas is not cleared in between; the opaque main layer covers all of it, so no pixel of
  // the earlier frame remains.
  f.scene->Render(c);
  EXPECT_EQ(Row(c, 0), "RRRRRRRRRRRR");
}

TEST(SceneDrawing, TooltipIsDrawnOverThePanels) {
  auto main = std::make_shared<PlainLayer>();
  main->area = gfx::Rect::XYWH(0, 0, 200, 100);
  main->color = kRed;
  auto panel = std::make_shared<FullLayer>();
  panel->area = gfx::Rect::XYWH(0, 0, 200, 100);
  panel->color = kBlue;
  panel->interactive = gfx::Rect::XYWH(0, 0, 50, 50);
  panel->widget = ButtonWithTip(gfx::Rect::XYWH(0, 0, 50, 50), "OK");
  Fixture f(main);
  f.scene->SetTooltip(TestTip());
  f.scene->PushOverlay(panel);
  // The pointer at (10, 10) puts the tooltip's corner at (22, 30): border there, padding one pixel
  // further in, and the panel's blue one pixel to the left.
  f.scene->MouseMove({10, 10}, true);
  f.now += 500ms;
  ASSERT_TRUE(f.scene->Tick());

  gfx::Canvas c = NewCanvas(200, 100);
  f.scene->Render(c);
  EXPECT_EQ(c.At(22, 30), kWhite);
  EXPECT_EQ(c.At(23, 31), kGrey);
  EXPECT_EQ(c.At(21, 30), kBlue);

  // The composer's upper part has to contain the panel and the tooltip too, in the same order as
  // the single pass.
  gfx::Canvas upper = NewCanvas(200, 100);
  f.scene->RenderUpper(upper);
  EXPECT_EQ(upper.At(22, 30), kWhite);
  EXPECT_EQ(upper.At(21, 30), kBlue);
}

TEST(SceneDrawing, ThreeParts) {
  auto main = std::make_shared<PartsMain>();
  auto panel = std::make_shared<PlainLayer>();
  panel->area = gfx::Rect::XYWH(25, 0, 3, 1);
  panel->color = kWhite;
  Fixture f(main);
  f.scene->PushOverlay(panel);

  gfx::Canvas lower = NewCanvas(30, 1);
  // The lower part stays undimmed and without the panel, although one is up; both belong to the
  // upper part.
  f.scene->RenderLower(lower);
  EXPECT_EQ(Row(lower, 0), "RRRRRRRRRR....................");

  gfx::Canvas upper = NewCanvas(30, 1);
  // The main view's own upper part is painted first, then the dimming, then the panel. So blue at
  // 20 to 29 turns dim, while the panel's white at 25 to 27 keeps its full colour.
  f.scene->RenderUpper(upper);
  // The dimming is drawn above the effects, so that they wait dimmed too.
  EXPECT_EQ(Row(upper, 0), "ddddddddddddddddddddbbbbbWWWbb");

  // The effects are drawn in device pixels, so at scale 2 the 30 wide scene needs 60. They carry
  // no dimming of their own.
  gfx::Canvas device = NewCanvas(60, 1);
  f.scene->RenderEffects(device, 2);
  EXPECT_EQ(Row(device, 0).substr(0, 42), std::string(20, '.') + std::string(20, 'G') + "..");
  EXPECT_THAT(main->scales, ElementsAre(2.0));

  EXPECT_TRUE(f.scene->HasEffects());
  main->effects = false;
  EXPECT_FALSE(f.scene->HasEffects());

  // The one pass draws the main layer whole.
  gfx::Canvas whole = NewCanvas(30, 1);
  // Yellow instead of red, green and blue: the single pass uses the layer's ordinary drawing and
  // none of its parts.
  f.scene->Render(whole);
  EXPECT_EQ(Row(whole, 0), "yyyyyyyyyyyyyyyyyyyyyyyyyWWWyy");
}

TEST(SceneDrawing, MainWithoutPartsDrawsWholeBelowTheEffects) {
  auto main = std::make_shared<PlainLayer>();
  main->area = gfx::Rect::XYWH(0, 0, 4, 1);
  main->color = kRed;
  auto panel = std::make_shared<PlainLayer>();
  panel->area = gfx::Rect::XYWH(2, 0, 1, 1);
  panel->color = kBlue;
  Fixture f(main);
  f.scene->PushOverlay(panel);

  gfx::Canvas lower = NewCanvas(4, 1), upper = NewCanvas(4, 1), device = NewCanvas(4, 1);
  // A main layer without parts goes whole into the lower part. The upper part is left with the
  // dimming and the panel, and the effects part stays empty.
  f.scene->RenderLower(lower);
  f.scene->RenderUpper(upper);
  f.scene->RenderEffects(device, 1);
  EXPECT_EQ(Row(lower, 0), "RRRR");
  EXPECT_EQ(Row(upper, 0), "ddBd");
  EXPECT_EQ(Row(device, 0), "....");
  EXPECT_FALSE(f.scene->HasEffects());
}

TEST(ScenePacing, TickPartsSplitsEffectsFromTheRest) {
  struct Case {
    const char* name;
    window::TickResult main;
    bool panelChanges;
    bool wantEffects, wantRest;
  };
  // Effects are taken from the main view alone, while a change in a panel counts as the rest. In
  // the last case both are reported together.
  const Case cases[] = {
      {"nothing", {false, false}, false, false, false},
      {"effects only", {true, false}, false, true, false},
      {"main controls", {false, true}, false, false, true},
      {"a panel", {true, false}, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto main = std::make_shared<PartsMain>();
    main->tickResult = c.main;
    auto bottom = std::make_shared<FullLayer>();
    auto top = std::make_shared<FullLayer>();
    // The change is put on the topmost of the three layers, so it is noticed only if the layers
    // beneath do not end the round early.
    top->tickChanges = c.panelChanges;
    Fixture f(main);
    f.scene->PushOverlay(bottom);
    f.scene->PushOverlay(top);
    window::TickResult r = f.scene->TickParts();
    EXPECT_EQ(r.effects, c.wantEffects);
    EXPECT_EQ(r.rest, c.wantRest);
    // Everyone is ticked, with one moment.
    EXPECT_THAT(main->ticks, ElementsAre(f.now));
    EXPECT_THAT(bottom->ticks, ElementsAre(f.now));
    EXPECT_THAT(top->ticks, ElementsAre(f.now));
    // Tick() joins the two results into one. It comes after the lists have been checked, because
    // it ticks the layers once more.
    EXPECT_EQ(f.scene->Tick(), c.wantEffects || c.wantRest);
  }
}

TEST(ScenePacing, MainWithoutPartsTicksAsTheRest) {
  auto main = std::make_shared<FullLayer>();
  main->tickChanges = true;
  Fixture f(main);
  window::TickResult r = f.scene->TickParts();
  EXPECT_FALSE(r.effects);
  // This layer reports a single yes or no, so its change cannot be assigned to effects and counts
  // as the rest.
  EXPECT_TRUE(r.rest);
  EXPECT_THAT(main->ticks, ElementsAre(f.now));
  EXPECT_FALSE(Fixture(std::make_shared<PlainLayer>()).scene->Tick());
}

TEST(ScenePacing, TickIntervalIsTheSmallestPositive) {
  struct Case {
    const char* name;
    std::chrono::nanoseconds main, bottom, top;
    bool tipPending;
    std::chrono::nanoseconds want;
  };
  // Zero and negative intervals are left out of the minimum. A waiting tooltip joins it with its
  // 100 ms instead of replacing it: it wins over a main view at 250 ms and loses to a panel at 33
  // ms.
  const Case cases[] = {
      {"nobody ticks", 0ns, 0ns, 0ns, false, 0ns},
      {"main only", 40ms, 0ns, 0ns, false, 40ms},
      {"a panel is faster", 40ms, 0ns, 25ms, false, 25ms},
      {"negative means none", -5ms, 60ms, 0ns, false, 60ms},
      {"pending tooltip alone", 0ns, 0ns, 0ns, true, 100ms},
      {"pending tooltip, slower main", 250ms, 0ns, 0ns, true, 100ms},
      {"pending tooltip, faster panel", 0ns, 33ms, 0ns, true, 33ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto main = std::make_shared<PartsMain>();
    main->interval = c.main;
    auto bottom = std::make_shared<FullLayer>();
    bottom->interval = c.bottom;
    auto top = std::make_shared<FullLayer>();
    top->interval = c.top;
    // Only the top panel is asked for a widget, so the one with the tooltip has to be there. It is
    // present in each case, but waits only after the pointer has moved onto it.
    top->interactive = gfx::Rect::XYWH(0, 0, 10, 10);
    top->widget = ButtonWithTip(gfx::Rect::XYWH(0, 0, 10, 10), "tip");
    Fixture f(main);
    f.scene->PushOverlay(bottom);
    f.scene->PushOverlay(top);
    if (c.tipPending) f.scene->MouseMove({5, 5}, true);
    EXPECT_EQ(f.scene->TickInterval(), c.want);
  }
}

}  // namespace
}  // namespace vxo::ui::views
