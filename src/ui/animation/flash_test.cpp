/*
 * Drives flashes through hand-picked tick times and replayed random draws, so each clock value,
 * wake-up interval and pixel can be worked out beforehand. Most tests build a flash with the
 * lightning() helper, step it by at most 0.25 s a tick, since a longer gap is cut to that, and
 * then check its state between ticks. Continuous flashes cover timing, late ticks, hiding and
 * scaled drawing; triggered ones cover the path from idle through a run and back.
 */
#include "ui/animation/flash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ui/animation/effect_testing.h"

namespace vxo::ui::animation {
namespace {

using namespace std::chrono_literals;
using gfx::Color;
using testing::at;
using testing::kT0;
using testing::makeEffect;
using testing::Replay;

constexpr Color kBlack{0, 0, 0, 255};

// The flash lasts 0.35 s and peaks at 0.55, so its middle is 0.175 s after its start. An fps of 0
// leaves the choice to NewFlash.
EffectPtr lightning(double everyMin = 4, double everyMax = 9, double fps = 0) {
  Config cfg;
  cfg.Kind = kKindFlash;
  cfg.FPS = fps;
  cfg.Flash = FlashConfig{{everyMin, everyMax}, 0.35, 0.55, "#DDE6FF"};
  return makeEffect(cfg, {});
}

TEST(Flash, WaitsForItsFlashThenRisesToItsOpacityAtTheMiddle) {
  Replay rnd({0.2, 0.5});  // first interval 5 s, the next 6.5 s
  auto f = NewFlash(lightning(), {{10, 10}, {30, 30}}, 0, {}, rnd.Source(), kT0);
  EXPECT_EQ(f->State(), PlayState::Continuous);
  EXPECT_DOUBLE_EQ(f->Next(), 5);
  // Between flashes it asks to be woken only for the next one.
  EXPECT_EQ(f->TickInterval(), 5s);
  // Steps of 0.25 s are the longest that count in full, so the animation clock keeps pace with the
  // tick times up to 4.75.
  for (int i = 1; i <= 19; ++i) EXPECT_FALSE(f->Tick(at(0.25 * i)));
  EXPECT_DOUBLE_EQ(f->Clock(), 4.75);
  EXPECT_EQ(f->TickInterval(), 250ms);

  EXPECT_FALSE(f->Tick(at(5)));  // lit, but at brightness 0 still
  EXPECT_EQ(f->FlashStart(), 5);
  // A thirtieth of a second, rounded up to whole nanoseconds.
  EXPECT_EQ(f->TickInterval(), 33333334ns);  // 30 fps while lit

  EXPECT_TRUE(f->Tick(at(5.175)));  // the middle
  EXPECT_NEAR(f->Intensity(), 0.55, 1e-9);
  auto canvas = testing::blackCanvas(40, 40);
  f->Draw(canvas);
  // strength round(0.55 × 255) = 140 of #DDE6FF over black
  EXPECT_EQ(canvas.At(10, 10), (Color{221 * 140 / 255, 230 * 140 / 255, 140, 255}));
  // The last pixel inside, as the area's maximum edge is exclusive: 221 × 140 / 255 gives 121 and
  // 230 × 140 / 255 gives 126.
  EXPECT_EQ(canvas.At(29, 29), (Color{121, 126, 140, 255}));
  EXPECT_EQ(canvas.At(9, 10), kBlack);
  EXPECT_EQ(canvas.At(30, 29), kBlack);

  // The flash has been lit for 0.4 s, past its 0.35 s. The next interval counts from this tick at
  // 5.4, not from the exact end at 5.35.
  EXPECT_TRUE(f->Tick(at(5.4)));  // over: the next one 6.5 s on
  EXPECT_EQ(f->FlashStart(), -1);
  EXPECT_EQ(f->Intensity(), 0);
  EXPECT_NEAR(f->Next(), 5.4 + 6.5, 1e-9);
  EXPECT_NEAR(std::chrono::duration<double>(f->TickInterval()).count(), 6.5, 1e-8);
  // One draw at construction and one when the flash ended; ticks in between take none.
  EXPECT_EQ(rnd.Draws(), 2u);
  canvas = testing::blackCanvas(40, 40);
  f->Draw(canvas);
  EXPECT_TRUE(testing::allBlack(canvas));
}

TEST(Flash, TickIntervalIsNeverBelowAMillisecond) {
  Replay rnd({0});  // every 4 s exactly
  auto f = NewFlash(lightning(4, 4), {{0, 0}, {10, 10}}, 0, {}, rnd.Source(), kT0);
  for (int i = 1; i <= 15; ++i) f->Tick(at(0.25 * i));
  // Leaves 0.0002 s until the flash at 4, which is below the 1 ms floor.
  f->Tick(at(3.75 + 0.2498));
  EXPECT_NEAR(f->Clock(), 3.9998, 1e-9);
  EXPECT_EQ(f->TickInterval(), 1ms);
  f->Tick(at(3.75 + 0.2495));  // time went back: nothing happens
  EXPECT_EQ(f->TickInterval(), 1ms);
}

TEST(Flash, ALateTickJoinsTheFlashPartWay) {
  Replay rnd({0.2});
  auto f = NewFlash(lightning(), {{0, 0}, {10, 10}}, 0, {}, rnd.Source(), kT0, false, {});
  for (int i = 1; i <= 19; ++i) f->Tick(at(0.25 * i));
  // Clock 4.9 is still short of the flash due at 5, so the late tick that follows has to light it.
  f->Tick(at(4.9));
  EXPECT_TRUE(f->Tick(at(30)));  // 25 s late: 0.25 s of it counts
  EXPECT_NEAR(f->Clock(), 5.15, 1e-9);
  EXPECT_EQ(f->FlashStart(), 5);  // not 5.15
  EXPECT_NEAR(f->Intensity(), std::sin(std::numbers::pi * 0.15 / 0.35) * 0.55, 1e-9);
}

TEST(Flash, FpsOfTheEffectOr30) {
  // Not lit yet, so the wait is the whole first interval, 4 s for a draw of 0, and the frame rate
  // plays no part.
  EXPECT_EQ(NewFlash(lightning(4, 9, 60), {{0, 0}, {10, 10}}, 0, {}, Replay({0}).Source(), kT0)->TickInterval(), 4s);
  Replay rnd({0});
  auto f = NewFlash(lightning(4, 4, 60), {{0, 0}, {10, 10}}, 0, {}, rnd.Source(), kT0);
  // Tick 16 reaches 4 s and lights the flash; tick 17 is 0.25 s into its 0.35 s, so it is still
  // lit.
  for (int i = 1; i <= 17; ++i) f->Tick(at(0.25 * i));
  ASSERT_GE(f->FlashStart(), 0);
  EXPECT_EQ(f->TickInterval(), 16666667ns);
}

TEST(Flash, TriggeredFlashLightsAtOnceAndGoesIdleAfterItsRun) {
  struct Case {
    const char* name;
    std::chrono::nanoseconds duration;
    double idleBy;
  } cases[] = {
      // ticks of 1/8 s: the 0.35 s flash is over at 0.375
      {"run outlasting the flash", 1s, 1.0},
      {"run ending mid-flash: the flash finishes", 200ms, 0.375},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first draw is taken at construction, but playing overrides that interval. The second
    // sets the wait after the flash, 6.5 s, which is longer than either run.
    Replay rnd({0.5, 0.5});
    auto f = NewFlash(lightning(), {{0, 0}, {10, 10}}, 0, {}, rnd.Source(), kT0, true, c.duration);
    EXPECT_EQ(f->State(), PlayState::Idle);
    EXPECT_EQ(f->TickInterval(), 0ns);
    // An idle tick moves only the time of the last tick, so the clock stays at 0 through these 3
    // s.
    EXPECT_FALSE(f->Tick(at(3)));
    EXPECT_EQ(f->Clock(), 0);

    f->Play();
    EXPECT_EQ(f->TickInterval(), 33333334ns);
    // The tick that starts the run does not advance the clock either, so the run is timed from 10
    // s and ends at clock 0 + duration.
    EXPECT_FALSE(f->Tick(at(10)));
    EXPECT_EQ(f->State(), PlayState::Running);
    EXPECT_EQ(f->Next(), 0);
    EXPECT_EQ(f->TickInterval(), 1ms);  // due now

    // The clock reaches 0.125 while the flash counts as started at 0, so it is already partly
    // bright.
    EXPECT_TRUE(f->Tick(at(10.125)));
    EXPECT_EQ(f->FlashStart(), 0);
    EXPECT_GT(f->Intensity(), 0);
    auto canvas = testing::blackCanvas(10, 10);
    f->Draw(canvas);
    EXPECT_FALSE(testing::allBlack(canvas));

    int i = 1;
    // In the 200 ms case the run is over at clock 0.25, but the state stays Ending until the flash
    // finishes at 0.375. The limit of 50 stops the loop if the state never returns to Idle.
    while (f->State() != PlayState::Idle && i < 50) {
      ++i;
      f->Tick(at(10 + 0.125 * i));
      if (f->State() == PlayState::Ending) {
        EXPECT_EQ(f->TickInterval(), 33333334ns);
      }
      if (f->State() == PlayState::Running && f->FlashStart() < 0) {
        // Between flashes: until the run's end, which comes before the next flash.
        EXPECT_NEAR(std::chrono::duration<double>(f->TickInterval()).count(), 1.0 - f->Clock(), 1e-8);
      }
    }
    EXPECT_EQ(f->State(), PlayState::Idle);
    EXPECT_NEAR(f->Clock(), c.idleBy, 1e-9);
    EXPECT_EQ(f->TickInterval(), 0ns);
  }
}

// Cancel puts back the state held before the request, so the next tick finds an idle flash and
// starts nothing. A continuous flash ignores Play altogether.
TEST(Flash, PlayAndCancelBeforeTheNextTickChangeNothing) {
  auto f = NewFlash(lightning(), {{0, 0}, {10, 10}}, 0, {}, SeededRandom(1), kT0, true);
  f->Play();
  f->Cancel();
  EXPECT_FALSE(f->Tick(at(1)));
  EXPECT_EQ(f->State(), PlayState::Idle);
  EXPECT_EQ(f->TickInterval(), 0ns);
  auto continuous = NewFlash(lightning(), {{0, 0}, {10, 10}}, 0, {}, SeededRandom(1), kT0);
  continuous->Play();
  EXPECT_EQ(continuous->State(), PlayState::Continuous);
}

TEST(Flash, HiddenFlashFreezesMidFlash) {
  Replay rnd({0});
  auto f = NewFlash(lightning(4, 4), {{0, 0}, {10, 10}}, 0, {}, rnd.Source(), kT0);
  for (int i = 1; i <= 16; ++i) f->Tick(at(0.25 * i));
  // 0.1 s into the flash that began at 4, so the brightness is above 0 and a freeze can be told
  // from a flash that is over.
  f->Tick(at(4.1));
  const double lit = f->Intensity();
  ASSERT_GT(lit, 0);
  f->SetVisible(false);
  EXPECT_EQ(f->TickInterval(), 0ns);
  EXPECT_FALSE(f->Tick(at(4.2)));
  EXPECT_EQ(f->Intensity(), lit);
  auto canvas = testing::blackCanvas(10, 10);
  f->Draw(canvas);
  EXPECT_TRUE(testing::allBlack(canvas));
  f->SetVisible(true);
  // The hidden tick at 4.2 left the last tick time at 4.1, so the gap is 95.9 s, of which 0.25 s
  // counts.
  EXPECT_TRUE(f->Tick(at(100)));
  EXPECT_NEAR(f->Clock(), 4.1 + 0.25, 1e-9);
}

TEST(Flash, DrawsOverTheScaledAreaOnlyWhereThereIsContent) {
  Replay rnd({0});
  auto f = NewFlash(lightning(4, 4), {{1, 1}, {3, 3}}, 0, {}, rnd.Source(), kT0);
  for (int i = 1; i <= 16; ++i) f->Tick(at(0.25 * i));
  // The middle of the flash, 4 + 0.175, where the strength is 140 and the tint matches the colour
  // worked out in the first test.
  f->Tick(at(4.175));
  auto canvas = testing::blackCanvas(8, 8);
  // A fully transparent pixel inside the area, which the tint must leave as it is.
  canvas.Set(3, 3, {});
  f->DrawScaled(canvas, 1.5);  // 1.5 → 2, 4.5 → 5
  const Color tinted{121, 126, 140, 255};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      Color want = x >= 2 && x < 5 && y >= 2 && y < 5 ? tinted : kBlack;
      if (x == 3 && y == 3) want = {};
      EXPECT_EQ(canvas.At(x, y), want) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace vxo::ui::animation
