// Containers: hit testing from the top, hover, press and release, focus and its order,
// keyboard and paste routing, ticking and drawing.
#include "ui/widgets/container.h"

#include <gtest/gtest.h>

#include "ui/widgets/image_button.h"
#include "ui/widgets/label.h"
#include "ui/widgets/sprite.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/widgets_testing.h"

namespace vxo::ui::widgets {
namespace {

using namespace std::chrono_literals;
using testing::Solid;

constexpr gfx::Color kRed{0xFF, 0, 0, 0xFF}, kBlue{0, 0, 0xFF, 0xFF}, kGrey{0x80, 0x80, 0x80, 0xFF};

// The picture is as large as the bounds, so a drawn button covers its whole rectangle.
std::shared_ptr<ImageButton> button(gfx::Rect r) {
  return NewImageButton(r, Solid(r.Dx(), r.Dy(), kRed), nullptr, nullptr);
}

// A plain picture: drawn, but not interactive.
class Picture : public Widget {
 public:
  explicit Picture(gfx::Rect r) : r_(r) {}
  gfx::Rect Bounds() const override { return r_; }
  void Draw(gfx::Canvas& c) const override { c.FillRect(r_, kGrey); }
  bool Visible() const override { return true; }

 private:
  gfx::Rect r_;
};

TEST(Container, WidgetAtFindsTheLastInteractiveHit) {
  auto c = NewContainer(gfx::Rect::XYWH(0, 0, 100, 100));
  auto under = button(gfx::Rect::XYWH(0, 0, 50, 50));
  auto over = button(gfx::Rect::XYWH(20, 20, 50, 50));
  c->Add(under);
  c->Add(over);
  // Added last and covering everything, yet it never blocks a hit, because WidgetAt skips children
  // that are not interactive.
  c->Add(std::make_shared<Picture>(gfx::Rect::XYWH(0, 0, 100, 100)));
  // (30, 30) lies in both buttons, and the one added later wins because it is drawn on top.
  EXPECT_EQ(c->WidgetAt({30, 30}), over);
  EXPECT_EQ(c->WidgetAt({10, 10}), under);
  EXPECT_EQ(c->WidgetAt({90, 90}), nullptr);
  EXPECT_FALSE(c->Interactive({90, 90}));
  EXPECT_EQ(c->CursorAt({90, 90}), gfx::CursorArrow);
  EXPECT_EQ(c->CursorAt({30, 30}), gfx::CursorHand);
  over->SetEnabled(false);
  EXPECT_EQ(c->WidgetAt({30, 30}), under);  // a disabled button lets the one below be hit
  over->SetEnabled(true);
  over->SetVisible(false);
  EXPECT_EQ(c->WidgetAt({30, 30}), under);
  // (60, 60) lies only in the hidden button, so there is nothing below to fall back on.
  EXPECT_EQ(c->WidgetAt({60, 60}), nullptr);
}

TEST(Container, HoverFollowsThePointer) {
  auto c = NewContainer(gfx::Rect::XYWH(0, 0, 100, 100));
  auto a = button(gfx::Rect::XYWH(0, 0, 10, 10));
  auto b = button(gfx::Rect::XYWH(20, 0, 10, 10));
  c->Add(a);
  c->Add(b);
  // The steps share one container, so each starts from the hover the previous one left. Moving
  // straight from one button to the other is a single change that updates both flags. In the fifth
  // step the point is still over the second button, but the pointer has left the window, so the
  // hover is cleared.
  struct Step {
    gfx::Point p;
    bool inside, changed, aHover, bHover;
  } steps[] = {
      {{50, 50}, true, false, false, false}, {{5, 5}, true, true, true, false},
      {{6, 6}, true, false, true, false},    {{25, 5}, true, true, false, true},
      {{25, 5}, false, true, false, false},  {{50, 50}, true, false, false, false},
      {{5, 5}, true, true, true, false},     {{50, 50}, true, true, false, false},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const auto& s = steps[i];
    EXPECT_EQ(c->MouseMove(s.p, s.inside), s.changed) << "step " << i;
    EXPECT_EQ(a->Hovered(), s.aHover) << "step " << i;
    EXPECT_EQ(b->Hovered(), s.bHover) << "step " << i;
  }
}

TEST(Container, PressAndReleaseClickOnlyInside) {
  struct Case {
    const char* name;
    gfx::Point down, up;
    bool downResult;
    int clicks;
  } cases[] = {
      {"inside", {5, 5}, {6, 6}, true, 1},
      {"released outside", {5, 5}, {50, 50}, true, 0},
      {"released on another button", {5, 5}, {25, 5}, true, 0},
      {"pressed outside", {50, 50}, {5, 5}, false, 0},
  };
  for (const auto& cs : cases) {
    // A fresh container for each case, so no pressed child or click count carries over.
    auto c = NewContainer(gfx::Rect::XYWH(0, 0, 100, 100));
    auto a = button(gfx::Rect::XYWH(0, 0, 10, 10));
    c->Add(a);
    c->Add(button(gfx::Rect::XYWH(20, 0, 10, 10)));
    int clicks = 0;
    a->OnClick = [&] { ++clicks; };
    EXPECT_EQ(c->MouseDown(cs.down), cs.downResult) << cs.name;
    EXPECT_EQ(c->MouseUp(cs.up), cs.downResult) << cs.name;  // an up without a pressed widget is not used
    // The child pressed first decides: releasing over the second button does not click the first,
    // and releasing over the first without having pressed it does nothing.
    EXPECT_EQ(clicks, cs.clicks) << cs.name;
    EXPECT_FALSE(a->Pressed()) << cs.name;
    // The first MouseUp forgot the pressed child, so a repeated one finds nothing to release.
    EXPECT_FALSE(c->MouseUp(cs.up)) << cs.name;
  }
}

TEST(Container, PressMovesTheFocus) {
  auto c = NewContainer(gfx::Rect::XYWH(0, 0, 100, 100));
  auto f1 = NewTextField(gfx::Rect::XYWH(0, 0, 50, 10), false);
  auto f2 = NewTextField(gfx::Rect::XYWH(0, 20, 50, 10), false);
  auto b = button(gfx::Rect::XYWH(0, 40, 10, 10));
  c->Add(f1);
  c->Add(f2);
  c->Add(b);
  EXPECT_FALSE(c->MouseDown({90, 90}));  // nothing hit, no focus to take
  EXPECT_TRUE(c->MouseDown({5, 5}));
  EXPECT_TRUE(f1->Focused());
  EXPECT_EQ(c->Focused(), f1);
  EXPECT_TRUE(c->MouseDown({5, 25}));
  EXPECT_FALSE(f1->Focused());
  EXPECT_TRUE(f2->Focused());
  EXPECT_TRUE(c->MouseDown({5, 45}));  // a button takes the focus from every field
  EXPECT_EQ(c->Focused(), nullptr);
  c->MouseUp({5, 45});
  // Gives a field the focus again, so that the press on empty space below has one to take away.
  EXPECT_TRUE(c->MouseDown({5, 5}));
  c->MouseUp({5, 5});
  // No child is pressed here, yet the result is true because a focus flag changed; the same press
  // at the start of the test returned false.
  EXPECT_TRUE(c->MouseDown({90, 90}));  // empty space takes the focus away
  EXPECT_EQ(c->Focused(), nullptr);
}

TEST(Container, FocusNextGoesInOrderAndWraps) {
  auto c = NewContainer(gfx::Rect::XYWH(0, 0, 100, 100));
  // With no focusable child there is nowhere to move the focus, and the call says so instead of
  // pretending to succeed.
  EXPECT_FALSE(c->FocusNext());
  auto f1 = NewTextField(gfx::Rect::XYWH(0, 0, 50, 10), false);
  auto f2 = NewTextField(gfx::Rect::XYWH(0, 20, 50, 10), false);
  auto f3 = NewTextField(gfx::Rect::XYWH(0, 40, 50, 10), true);
  f2->SetVisible(false);  // still in the order
  c->Add(f1);
  c->Add(button(gfx::Rect::XYWH(60, 0, 10, 10)));
  c->Add(f2);
  c->Add(f3);
  // The button between the fields is not focusable and takes no place in the order. The fourth
  // call wraps: from index 2 of 3, (2 + 1) % 3 = 0 leads back to the first field.
  const std::shared_ptr<TextField> order[] = {f1, f2, f3, f1};
  for (const auto& want : order) {
    EXPECT_TRUE(c->FocusNext());
    EXPECT_EQ(c->Focused(), want);
    // The flags add up as 0 or 1, so a sum of 1 proves that the old field lost the focus as the
    // new one gained it.
    int focused = f1->Focused() + f2->Focused() + f3->Focused();
    EXPECT_EQ(focused, 1);
  }
  // The first field holds the focus at this point, so this also checks that SetFocus takes it
  // away.
  c->SetFocus(f3.get());
  EXPECT_EQ(c->Focused(), f3);
  EXPECT_FALSE(f1->Focused());
}

TEST(Container, KeyboardAndPasteGoToTheFocusedField) {
  auto c = NewContainer(gfx::Rect::XYWH(0, 0, 100, 100));
  auto f1 = NewTextField(gfx::Rect::XYWH(0, 0, 50, 10), false);
  auto f2 = NewTextField(gfx::Rect::XYWH(0, 20, 50, 10), false);
  c->Add(f1);
  c->Add(f2);
  // Without a focused child all three kinds of input are refused, and neither field's text
  // changes.
  EXPECT_FALSE(c->Char('a'));
  EXPECT_FALSE(c->Key(gfx::vk::Back, {}));
  EXPECT_FALSE(c->Paste("abc"));
  c->FocusNext();
  // The first call focuses the first field, since none was focused, and this one moves on to the
  // second.
  c->FocusNext();
  EXPECT_TRUE(c->Char('a'));
  EXPECT_TRUE(c->Paste("bc"));
  EXPECT_TRUE(c->Key(gfx::vk::Back, {}));
  // The container passes on the field's own answer, so a key the field does not use stays
  // available to the caller.
  EXPECT_FALSE(c->Key(gfx::vk::Escape, {}));
  EXPECT_EQ(f1->Text(), "");
  // "a" typed and "bc" pasted make "abc", and Back removes the last character.
  EXPECT_EQ(f2->Text(), "ab");
}

TEST(Container, TicksEveryTickerAndAsksForTheSoonestTick) {
  const TimePoint t0 = Clock::now();
  auto sheet = Solid(4, 1, kRed);
  auto c = NewContainer(gfx::Rect::XYWH(0, 0, 100, 100));
  c->Add(button(gfx::Rect::XYWH(0, 0, 10, 10)));
  EXPECT_EQ(c->TickInterval(), 0ns);
  EXPECT_FALSE(c->Tick(t0));
  auto slow = NewSprite(sheet, gfx::Rect::XYWH(0, 0, 4, 1), 2, 10, t0);     // 100 ms
  auto fast = NewSprite(sheet, gfx::Rect::XYWH(0, 0, 4, 1), 2, 25, t0);     // 40 ms
  auto hidden = NewSprite(sheet, gfx::Rect::XYWH(0, 0, 4, 1), 2, 100, t0);  // 10 ms, but hidden
  hidden->SetVisible(false);
  c->Add(slow);
  c->Add(fast);
  c->Add(hidden);
  // Container does not check visibility when it collects intervals, so the hidden sprite itself
  // has to ask for no ticks; otherwise its 10 ms would win here.
  EXPECT_EQ(c->TickInterval(), 40ms);
  // At 50 ms the fast sprite has passed one step of 40 ms, while the slow one is still within its
  // first 100 ms.
  EXPECT_TRUE(c->Tick(t0 + 50ms));  // only the fast one moves
  EXPECT_EQ(fast->Current(), 1);
  EXPECT_EQ(slow->Current(), 0);
  // 60 ms is still inside the fast sprite's second frame, which lasts until 80 ms.
  EXPECT_FALSE(c->Tick(t0 + 60ms));
  EXPECT_TRUE(c->Tick(t0 + 100ms));  // both move
  EXPECT_EQ(slow->Current(), 1);
  // 100 ms is two full steps of 40 ms, and with two frames the sprite is back at frame 0.
  EXPECT_EQ(fast->Current(), 0);
  EXPECT_EQ(hidden->Current(), 0);

  auto field = NewTextField(gfx::Rect::XYWH(0, 0, 50, 10), false);  // blinks on ticks it does not ask for
  c->Add(field);
  c->FocusNext();
  EXPECT_EQ(c->TickInterval(), 40ms);
  // The field was given no start time, unlike the sprites, so this tick is set from the clock and
  // not from t0.
  EXPECT_TRUE(c->Tick(Clock::now() + 1s));
  // The sprites could also have changed on that tick, so only this check shows that the field was
  // ticked too.
  EXPECT_FALSE(field->BlinkOn());
}

TEST(Container, DrawsBackgroundThenVisibleChildrenInOrder) {
  std::map<char, gfx::Color> letters{{'R', kRed}, {'B', kBlue}, {'G', kGrey}};
  // A background 4 wide centred in 6 leaves one free column on each side, columns 0 and 5.
  auto c = NewContainer(gfx::Rect::XYWH(0, 0, 6, 1), Solid(4, 1, kGrey));
  c->Add(button(gfx::Rect::XYWH(1, 0, 2, 1)));
  c->Add(NewImageButton(gfx::Rect::XYWH(2, 0, 2, 1), Solid(2, 1, kBlue), nullptr, nullptr));
  auto hidden = NewImageButton(gfx::Rect::XYWH(4, 0, 1, 1), Solid(1, 1, kRed), nullptr, nullptr);
  hidden->SetVisible(false);
  c->Add(hidden);
  auto canvas = gfx::NewCanvas(6, 1);
  c->Draw(canvas);
  // Red covers columns 1 and 2, then blue covers 2 and 3, so the later child wins column 2. Column
  // 4 shows the background because the red button there is hidden.
  EXPECT_EQ(testing::Row(canvas, 0, letters), ".RBBG.");
  // Hiding a child only stops its drawing; it stays in the list.
  EXPECT_EQ(c->Children().size(), 3u);
}

}  // namespace
}  // namespace vxo::ui::widgets
