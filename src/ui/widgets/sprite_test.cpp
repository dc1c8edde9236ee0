// Sprites: the frame shown over time, pacing and drawing one frame of the sheet.
#include "ui/widgets/sprite.h"

#include <gtest/gtest.h>

#include "ui/widgets/widgets_testing.h"

namespace vxo::ui::widgets {
namespace {

using namespace std::chrono_literals;

constexpr gfx::Color kF0{0xFF, 0, 0, 0xFF}, kF1{0, 0xFF, 0, 0xFF}, kF2{0, 0, 0xFF, 0xFF}, kF3{0x80, 0x80, 0x80, 0xFF};

// Four frames of 2 × 1 pixels, one colour each.
Image sheet() {
  auto img = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, 8, 1));
  const gfx::Color colours[] = {kF0, kF1, kF2, kF3};
  // Integer division gives each colour two neighbouring columns: x 0 and 1 take kF0, x 6 and 7
  // take kF3.
  for (int x = 0; x < 8; ++x) img.Set(x, 0, colours[x / 2]);
  return std::make_shared<const gfx::RGBA>(std::move(img));
}

// The steps share one sprite, so `changed` is relative to the frame the step before left. At 1350
// ms, 13 whole periods have passed and 13 % 4 is frame 1.
TEST(Sprite, FrameFollowsWholePeriodsSinceCreation) {
  const TimePoint t0 = Clock::now();
  auto s = NewSprite(sheet(), gfx::Rect::XYWH(0, 0, 4, 1), 4, 10, t0);
  EXPECT_EQ(s->Period(), 100ms);
  EXPECT_EQ(s->Frame(), gfx::Rect::XYWH(0, 0, 2, 1));
  struct Step {
    std::chrono::milliseconds at;
    bool changed;
    int frame;
  } steps[] = {
      {0ms, false, 0},  {99ms, false, 0}, {100ms, true, 1},  {150ms, false, 1},
      {399ms, true, 3}, {400ms, true, 0}, {1350ms, true, 1}, {-150ms, true, 3},  // before creation: still a valid frame
  };
  for (const auto& st : steps) {
    EXPECT_EQ(s->Tick(t0 + st.at), st.changed) << st.at.count();
    EXPECT_EQ(s->Current(), st.frame) << st.at.count();
  }
}

TEST(Sprite, HiddenSpriteStandsStillAndWantsNoTicks) {
  const TimePoint t0 = Clock::now();
  // 25 frames a second make a period of 1e9 / 25 ns, which is 40 ms.
  auto s = NewSprite(sheet(), gfx::Rect::XYWH(0, 0, 4, 1), 4, 25, t0);
  EXPECT_EQ(s->TickInterval(), 40ms);
  s->SetVisible(false);
  EXPECT_EQ(s->TickInterval(), 0ns);
  EXPECT_FALSE(s->Tick(t0 + 50ms));
  EXPECT_EQ(s->Current(), 0);
  s->SetVisible(true);
  // The same instant that was refused while hidden now moves the sprite: 50 / 40 is one whole
  // period since the start, and hiding did not shift that start.
  EXPECT_TRUE(s->Tick(t0 + 50ms));
  EXPECT_EQ(s->Current(), 1);
}

TEST(Sprite, DrawsTheCurrentFrameCentred) {
  std::map<char, gfx::Color> letters{{'0', kF0}, {'1', kF1}, {'2', kF2}, {'3', kF3}};
  const TimePoint t0 = Clock::now();
  // The 2 × 1 frame lands at x = 1 + (5 − 2) / 2 = 2 and y = (3 − 1) / 2 = 1, hence two blank
  // columns on the left and blank rows above and below.
  auto s = NewSprite(sheet(), gfx::Rect::XYWH(1, 0, 5, 3), 4, 10, t0);
  const char* want[] = {"..00...", "..11...", "..22...", "..33..."};
  for (int f = 0; f < 4; ++f) {
    s->Tick(t0 + f * 100ms);
    auto c = gfx::NewCanvas(7, 3);
    s->Draw(c);
    EXPECT_EQ(testing::Row(c, 0, letters), ".......") << f;
    EXPECT_EQ(testing::Row(c, 1, letters), want[f]) << f;
    EXPECT_EQ(testing::Row(c, 2, letters), ".......") << f;
  }
}

}  // namespace
}  // namespace vxo::ui::widgets
