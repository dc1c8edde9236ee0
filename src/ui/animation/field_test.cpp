/*
 * Checks how a field places, moves, recycles and draws its particles. The tests build fields from
 * small in-memory pictures, feed them either a replayed list of random numbers or a seeded
 * generator, and drive them with ticks at exact offsets from one fixed instant. Results are read
 * back from the particle list, the play state, the animation clock, the number of draws taken and
 * the pixels of a black canvas. Replayed lists depend on the order in which spawn draws, so a
 * change to that order breaks many of the expected values here.
 */
#include "ui/animation/field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/animation/effect_testing.h"

namespace vxo::ui::animation {
namespace {

using namespace std::chrono_literals;
using gfx::Color;
using gfx::Rect;
using testing::at;
using testing::kT0;
using testing::makeEffect;
using testing::Replay;
using testing::square;

constexpr double kPi = std::numbers::pi;
constexpr Color kRed{255, 0, 0, 255};
constexpr Color kGreen{0, 255, 0, 255};
constexpr Color kBlack{0, 0, 0, 255};

// One opaque particle with speeds between min and max; negative speeds make it rise. With both
// opacity ends at 1 the alpha is 255 whatever is drawn, though the draw is still taken.
Config falling(double min, double max) {
  Config cfg;
  cfg.Count = 1;
  cfg.FPS = 30;
  cfg.Fall = {min, max};
  cfg.Opacity = {1, 1};
  return cfg;
}

// A 2-frame strip, frames w × h: red, then green.
gfx::RGBA strip(int w, int h) {
  // Twice as wide as one frame, so an effect with Frames = 2 cuts it into a red and a green
  // picture of w × h.
  auto img = gfx::RGBA::New(Rect::XYWH(0, 0, 2 * w, h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < 2 * w; ++x) img.Set(x, y, x < w ? kRed : kGreen);
  }
  return img;
}

// Allows a tiny error on the computed doubles, where Particle's own == would demand exact
// equality; indices, alpha and the active flag must match exactly.
void expectParticle(const Particle& got, const Particle& want) {
  EXPECT_EQ(got.Active, want.Active);
  EXPECT_EQ(got.Image, want.Image);
  EXPECT_NEAR(got.X, want.X, 1e-9);
  EXPECT_NEAR(got.Y, want.Y, 1e-9);
  EXPECT_NEAR(got.Fall, want.Fall, 1e-9);
  EXPECT_NEAR(got.Phase, want.Phase, 1e-9);
  EXPECT_NEAR(got.TwinklePhase, want.TwinklePhase, 1e-9);
  EXPECT_EQ(got.Frame, want.Frame);
  EXPECT_EQ(got.Alpha, want.Alpha);
}

// DrawScaled clips to the rectangle scaleRect returns and rounds particle positions with
// std::lround, which also takes halves away from zero. A negative scale swaps the corners: (2, 4)
// × -1 is (-2, -4), which must come out as the minimum.
TEST(ScaleRect, RoundsHalfAwayFromZeroAndOrdersCorners) {
  struct Case {
    Rect in;
    double scale;
    Rect want;
  } cases[] = {
      {{{3, 5}, {7, 9}}, 1, {{3, 5}, {7, 9}}},
      {{{1, 1}, {3, 3}}, 1.5, {{2, 2}, {5, 5}}},       // 1.5 → 2, 4.5 → 5
      {{{-1, -3}, {1, 1}}, 1.5, {{-2, -5}, {2, 2}}},   // -1.5 → -2, -4.5 → -5
      {{{10, 10}, {30, 30}}, 1.25, {{13, 13}, {38, 38}}},  // 12.5 → 13, 37.5 → 38
      {{{0, 0}, {2, 4}}, -1, {{-2, -4}, {0, 0}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scaleRect(c.in, c.scale), c.want) << c.scale;
  }
}

// Each particle takes its random numbers in one fixed order; a replayed list therefore
// gives an exact particle, and a reordering shows here.
TEST(FieldSpawn, DrawsRandomNumbersInItsFixedOrder) {
  // The origin is not zero, and x and y differ, so a formula that forgets the offset or mixes the
  // axes gives a wrong position.
  const Rect area{{10, 20}, {110, 70}};  // W 100, H 50
  // Twinkle and a second frame are both switched on, which adds the two optional draws at the end:
  // eight in all instead of six.
  Config strips = falling(10, 30);
  strips.Opacity = {0.2, 1};
  strips.Twinkle = {0.5, 2};
  strips.Frames = 2;
  strips.FrameFPS = 4;
  Config plain = falling(10, 30);
  plain.Opacity = {0.2, 1};
  // Equal zero speeds make this the drifting case, whose staggered start replaces x and so takes
  // one draw more than a falling one.
  Config fog = falling(0, 0);
  fog.Opacity = {0.2, 1};
  fog.Wind = 12;
  Config rising = falling(-20, -10);
  rising.Opacity = {0.2, 1};
  const auto small = square(4, 4, kRed);

  // Each list holds exactly the draws one spawn takes. In the first case 0.75 picks picture 1 (6 ×
  // 6), 0.25 gives x = 10 + 25, 0.5 gives y = 14 + 0.5 × 56, fall is 10 + 20 × 0.25 = 15, and
  // alpha is 255 × (0.2 + 0.8 × 0.5) = 153.
  struct Case {
    const char* name;
    Config cfg;
    std::vector<gfx::RGBA> pictures;
    std::optional<double> wind;
    bool triggered;
    std::vector<double> draws;
    Particle want;
  } cases[] = {
      // picture, x, y, fall, phase, opacity, twinkle phase, frame
      {"initial, twinkling strips", strips, {strip(4, 4), strip(6, 6)}, {}, false,
       {0.75, 0.25, 0.5, 0.25, 0.5, 0.5, 0.25, 0.5},
       {.X = 35, .Y = 14 + 28, .Image = 1, .Fall = 15, .Phase = kPi, .TwinklePhase = kPi / 2, .Frame = 1,
        .Active = true, .Alpha = 153}},
      // picture, x, y, fall, phase, opacity: no twinkle phase, no frame
      {"initial, plain", plain, {small, small}, {}, false, {0.3, 0.1, 0.0, 0.75, 0.25, 0.0},
       {.X = 20, .Y = 16, .Image = 0, .Fall = 25, .Phase = kPi / 2, .TwinklePhase = 0, .Frame = 0, .Active = true,
        .Alpha = 51}},
      // picture, x (replaced), a, b, fall, phase, opacity
      {"staggered drift with the wind", fog, {small}, {}, true, {0.9, 0.7, 0.5, 0.25, 0.9, 0.5, 0.5},
       {.X = 10 - 4 - 50, .Y = 16 + 13.5, .Image = 0, .Fall = 0, .Phase = kPi, .TwinklePhase = 0, .Frame = 0,
        .Active = true, .Alpha = 153}},
      {"staggered drift against the wind", fog, {small}, -12.0, true, {0.9, 0.7, 0.5, 0.25, 0.9, 0.5, 0.5},
       {.X = 110 + 50, .Y = 16 + 13.5, .Image = 0, .Fall = 0, .Phase = kPi, .TwinklePhase = 0, .Frame = 0,
        .Active = true, .Alpha = 153}},
      // picture, x, y, fall, phase, opacity
      {"staggered rising", rising, {small}, {}, true, {0, 0.5, 0.5, 0.5, 0, 0.5},
       {.X = 60, .Y = 70 + 25, .Image = 0, .Fall = -15, .Phase = 0, .TwinklePhase = 0, .Frame = 0, .Active = true,
        .Alpha = 153}},
      {"staggered falling", plain, {small}, {}, true, {0, 0.5, 0.5, 0.5, 0, 0.5},
       {.X = 60, .Y = 16 - 25, .Image = 0, .Fall = 20, .Phase = 0, .TwinklePhase = 0, .Frame = 0, .Active = true,
        .Alpha = 153}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Replay rnd(c.draws);
    auto f = NewField(makeEffect(c.cfg, c.pictures), area, 0, c.wind, rnd.Source(), kT0, c.triggered, 1s);
    if (c.triggered) {
      // A triggered field takes no random numbers when it is made, only once a requested run
      // begins.
      EXPECT_EQ(rnd.Draws(), 0u);
      f->Play();
      // The tick that starts a run places the particles without moving them, so the staggered
      // positions can be compared as drawn.
      EXPECT_FALSE(f->Tick(kT0));
      EXPECT_EQ(f->State(), PlayState::Running);
    }
    // Replay answers 0.5 once its list runs out, so an extra draw would pass unnoticed without
    // this count.
    EXPECT_EQ(rnd.Draws(), c.draws.size());
    ASSERT_EQ(f->Particles().size(), 1u);
    expectParticle(f->Particles()[0], c.want);
  }
}

TEST(Field, ContinuousSnowIsFullAndSpreadOnItsFirstFrame) {
  Config snow = falling(20, 40);
  snow.Count = 200;
  const Rect area{{10, 20}, {110, 100}};
  // A fixed seed keeps the spread the same on each run, so the thresholds below cannot fail by
  // chance.
  auto f = NewField(makeEffect(snow, {square(4, 4, kRed)}), area, 0, {}, SeededRandom(7), kT0);
  ASSERT_EQ(f->Particles().size(), 200u);
  int quadrants[2][2] = {};
  for (const Particle& p : f->Particles()) {
    ASSERT_TRUE(p.Active);
    EXPECT_GE(p.X, 10);
    EXPECT_LT(p.X, 110);
    // Y starts up to one picture height above the area, so a particle may be only partly in view
    // at first.
    EXPECT_GE(p.Y, 20 - 4);
    EXPECT_LT(p.Y, 100);
    // The comparisons serve as indices 0 and 1. The lines x = 60 and y = 60 split the starting
    // range nearly in half, so about 50 of the 200 particles belong in each quarter and 20 leaves
    // ample room.
    ++quadrants[p.X < 60][p.Y < 60];
  }
  for (auto& row : quadrants) {
    for (int n : row) EXPECT_GT(n, 20);
  }
  EXPECT_EQ(f->State(), PlayState::Continuous);
  // A thirtieth of a second is 33333333.33 ns, rounded up to the next whole nanosecond.
  EXPECT_EQ(f->TickInterval(), 33333334ns);

  // Drawn before any tick.
  auto canvas = testing::blackCanvas(120, 110);
  f->Draw(canvas);
  int red = 0;
  for (int y = 0; y < 110; ++y) {
    for (int x = 0; x < 120; ++x) red += canvas.At(x, y) == kRed;
  }
  // 200 pictures of 16 pixels cover at most 3200; the bound is far lower because they overlap and
  // are clipped at the edges.
  EXPECT_GT(red, 500);

  // A count override replaces the effect's count.
  EXPECT_EQ(NewField(makeEffect(snow, {square(4, 4, kRed)}), area, 3, {}, SeededRandom(7), kT0)->Particles().size(),
            3u);
}

// Steps one particle up to its edge and over it, checking the position and the number of draws on
// both sides of the crossing.
TEST(Field, ParticlesThatLeaveReenterAtTheirEntryEdge) {
  const Rect area{{0, 0}, {100, 50}};
  struct Case {
    const char* name;
    Config cfg;
    double startY;  // draw for the initial y: -4 + u × 54
    int ticksInside;
    double wantY;
  } cases[] = {
      {"falling, top reaches the bottom", falling(10, 10), 0.9, 2, -4},  // 44.6 → 47.1 → 49.6 → 52.1
      {"rising, bottom passes the top", falling(-10, -10), 0.05, 1, 50},  // -1.3 → -3.8 → -6.3
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // picture, x, y, fall, phase, opacity; then the re-entry: picture, x, ...
    Replay rnd({0, 0.5, c.startY, 0, 0, 0, 0, 0.3});
    auto f = NewField(makeEffect(c.cfg, {square(4, 4, kRed)}), area, 0, {}, rnd.Source(), kT0);
    const double y0 = f->Particles()[0].Y;
    for (int i = 1; i <= c.ticksInside; ++i) {
      // A quarter second is also the longest step a tick applies, so each of these moves the
      // particle exactly 2.5 px.
      EXPECT_TRUE(f->Tick(at(0.25 * i)));
      EXPECT_NEAR(f->Particles()[0].Y, y0 + c.cfg.Fall.Min * 0.25 * i, 1e-9);
      EXPECT_EQ(f->Particles()[0].X, 50);
    }
    // Still only the six draws of the first spawn: moving inside the area takes none.
    EXPECT_EQ(rnd.Draws(), 6u);
    EXPECT_TRUE(f->Tick(at(0.25 * (c.ticksInside + 1))));
    EXPECT_EQ(rnd.Draws(), 11u);  // re-entry draws no y
    EXPECT_TRUE(f->Particles()[0].Active);
    // The eighth value, 0.3, is the x of the re-entry, since the seventh went to the picture: 0.3
    // × 100 = 30.
    EXPECT_NEAR(f->Particles()[0].X, 30, 1e-9);
    // A vertical re-entry starts exactly at the edge and drops the overshoot: the falling particle
    // at 52.1 returns to -4.
    EXPECT_EQ(f->Particles()[0].Y, c.wantY);
  }
}

// The picture is 8 px wide and the wrap spans 108 px, from -8 to 100. With the wind, 95 goes to
// 98, then 101, which is 1 px past the right edge and becomes -8 + 1 = -7.
TEST(Field, DriftersWrapSidewaysKeepingTheirOvershoot) {
  const Rect area{{0, 0}, {100, 50}};
  Config fog = falling(0, 0);
  fog.Wind = 12;
  struct Case {
    const char* name;
    std::optional<double> wind;
    double startX;                // u of the initial x: u × 100
    std::vector<double> wantXs;   // after each tick of 0.25 s (3 px of wind)
  } cases[] = {
      {"with the wind", {}, 0.95, {98, 101 - 100 - 8, -4}},
      {"against the wind", -12.0, 0.0, {-3, -6, 100 - (-8 + 9), 96}},
      {"no wind at all", 0.0, 0.5, {50, 50, 50}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Replay rnd({0, c.startX, 0.5});
    auto f = NewField(makeEffect(fog, {square(8, 4, kRed)}), area, 0, c.wind, rnd.Source(), kT0);
    // With no fall speed, this height must survive every wrap.
    const double y0 = f->Particles()[0].Y;
    for (size_t i = 0; i < c.wantXs.size(); ++i) {
      f->Tick(at(0.25 * double(i + 1)));
      EXPECT_NEAR(f->Particles()[0].X, c.wantXs[i], 1e-9) << "tick " << i + 1;
    }
    // Many ticks later it is still the same particle at the same height.
    for (int i = 4; i < 400; ++i) f->Tick(at(0.25 * i));
    EXPECT_EQ(f->Particles()[0].Y, y0);
    EXPECT_TRUE(f->Particles()[0].Active);
    // Wrapping only shifts x; a respawn would have drawn new numbers and changed the particle's
    // phase and height.
    EXPECT_EQ(rnd.Draws(), 6u);
  }
}

// Two seconds pass between the start and the first tick, but only 0.25 s counts, which at 10 px/s
// is 2.5 px.
TEST(Field, ALateTickAdvancesAQuarterSecondAtMost) {
  Replay rnd({0, 0.5, 0.1});
  auto f = NewField(makeEffect(falling(10, 10), {square(4, 4, kRed)}), {{0, 0}, {100, 100}}, 0, {}, rnd.Source(), kT0);
  const double y0 = f->Particles()[0].Y;
  EXPECT_TRUE(f->Tick(at(2)));
  EXPECT_DOUBLE_EQ(f->Elapsed(), 0.25);
  EXPECT_DOUBLE_EQ(f->Particles()[0].Y, y0 + 2.5);
  // The same instant again, or an earlier one, changes nothing.
  EXPECT_FALSE(f->Tick(at(2)));
  EXPECT_FALSE(f->Tick(at(1.5)));
  EXPECT_DOUBLE_EQ(f->Elapsed(), 0.25);
  // Time is measured from the last tick, even one that went backwards.
  EXPECT_TRUE(f->Tick(at(1.6)));
  // The rejected tick at 1.5 still became the reference, so this one adds 1.6 - 1.5 = 0.1 s to the
  // 0.25 already counted.
  EXPECT_NEAR(f->Elapsed(), 0.35, 1e-9);
}

TEST(Field, TwinkleDimsToTheAmplitudesShare) {
  struct Case {
    double amplitude;
    int dimmest;
  } cases[] = {{0.9, 25}, {1, 0}, {0.5, 128}};  // 255 × 0.1 is a hair below 25.5
  for (auto& c : cases) {
    SCOPED_TRACE(c.amplitude);
    // A speed of 1 px/s keeps the particle inside the area for the whole test, since a re-entry
    // would draw a new twinkle phase. It starts at y 48 and moves little more than 2 px.
    Config cfg = falling(1, 1);
    cfg.Twinkle = {c.amplitude, 1};
    // twinkle phase 3π/2: brightest at 0, dimmest half a period later
    Replay rnd({0, 0.5, 0.5, 0, 0, 0, 0.75});
    auto f = NewField(makeEffect(cfg, {square(4, 4, kRed)}), {{0, 0}, {100, 100}}, 0, {}, rnd.Source(), kT0);
    // Refers to the field's own particle, which ticks update in place, so alphaOf below sees the
    // current state.
    const Particle& p = f->Particles()[0];
    EXPECT_EQ(p.Alpha, 255);
    EXPECT_EQ(f->alphaOf(p), 255);
    int lo = 255, hi = 0;
    // 200 steps of 0.01 s cover two full periods, enough to meet both the brightest and the
    // dimmest point.
    for (int i = 1; i <= 200; ++i) {
      f->Tick(at(0.01 * i));
      lo = std::min(lo, f->alphaOf(p));
      hi = std::max(hi, f->alphaOf(p));
    }
    EXPECT_EQ(hi, 255);
    // The samples may fall a hair beside the lowest point, hence the tolerance of 1.
    EXPECT_NEAR(lo, c.dimmest, 1);
    // The half-second gap is cut to 0.25 s. The sine is then 0 and the dimming is half the
    // amplitude: for 0.9, 255 × 0.55 = 140.25, so 140.
    f->Tick(at(2.5));  // elapsed 2.25: a quarter period past the brightest
    EXPECT_NEAR(f->alphaOf(p), std::lround(255 * (1 - c.amplitude * 0.5)), 1);
  }
}

// Follows a whole run: idle, requested, running, ending and idle again. At 100 px/s a particle
// needs 1.04 s from just above the area to its bottom, so many come round once within the 2 s run.
TEST(Field, TriggeredBurstArrivesForItsDurationThenGoesIdle) {
  Config confetti = falling(100, 100);
  confetti.Count = 10;
  const Rect area{{0, 0}, {100, 100}};
  auto f = NewField(makeEffect(confetti, {square(4, 4, kRed)}), area, 0, {}, SeededRandom(3), kT0, true, 2s);
  auto canvas = testing::blackCanvas(100, 100);

  // Before Play: idle, empty, nothing drawn, no ticks wanted.
  EXPECT_EQ(f->State(), PlayState::Idle);
  EXPECT_EQ(f->TickInterval(), 0ns);
  EXPECT_FALSE(f->Tick(at(1)));
  for (const Particle& p : f->Particles()) EXPECT_FALSE(p.Active);
  f->Draw(canvas);
  EXPECT_TRUE(testing::allBlack(canvas));

  f->Play();
  EXPECT_EQ(f->State(), PlayState::Requested);
  EXPECT_GT(f->TickInterval(), 0ns);
  EXPECT_FALSE(f->Tick(at(5)));  // the run starts: everyone waits above, spread out
  EXPECT_EQ(f->State(), PlayState::Running);
  for (const Particle& p : f->Particles()) {
    EXPECT_TRUE(p.Active);
    // The staggered start puts y at -4 - u × 100 with u from 0 up to but not including 1, so the
    // whole group is above the area.
    EXPECT_LE(p.Y, -4);
    EXPECT_GT(p.Y, -4 - 100);
  }
  EXPECT_EQ(f->Elapsed(), 0);  // the idle time did not count

  int reentries = 0, reentriesAfterEnd = 0;
  // Negative means not idle yet. The limit of 100 ticks ends the loop even if the field never
  // stops.
  double idleAt = -1;
  for (int i = 1; i <= 100 && idleAt < 0; ++i) {
    std::vector<double> before;
    for (const Particle& p : f->Particles()) before.push_back(p.Y);
    EXPECT_TRUE(f->Tick(at(5 + 0.1 * i)));
    for (size_t k = 0; k < before.size(); ++k) {
      const Particle& p = f->Particles()[k];
      // Falling only increases y, so a smaller value than before the tick can only mean a
      // re-entry.
      if (p.Active && p.Y < before[k]) {
        EXPECT_EQ(p.Y, -4);  // back in just above the top
        // The play end lies at 2 on the animation clock, so this test splits the re-entries just
        // where the field stops allowing them.
        ++(f->Elapsed() < 2 ? reentries : reentriesAfterEnd);
      }
    }
    // Steps of 0.1 s do not add up to exactly 2, so the state is checked only once the clock is
    // clearly past it.
    if (f->Elapsed() > 2 + 1e-9) {
      EXPECT_NE(f->State(), PlayState::Running);
    }
    if (f->State() == PlayState::Idle) idleAt = f->Elapsed();
  }
  EXPECT_GT(reentries, 5);
  EXPECT_EQ(reentriesAfterEnd, 0);
  // The last one crosses 104 px at 100 px/s after the run's end.
  EXPECT_GT(idleAt, 2);
  // A particle that re-entered just before the end has 1.04 s left to fall, and one more tick may
  // pass before that is noticed.
  EXPECT_LT(idleAt, 2 + 1.05 + 0.1);
  EXPECT_EQ(f->TickInterval(), 0ns);
  for (const Particle& p : f->Particles()) EXPECT_FALSE(p.Active);

  // Another Play starts another run.
  f->Play();
  // The second run goes through the same request and starting tick; the long gap since the last
  // tick adds no time to the clock.
  f->Tick(at(20));
  EXPECT_EQ(f->State(), PlayState::Running);
  for (const Particle& p : f->Particles()) EXPECT_TRUE(p.Active);
}

// The run lasts 0.5 s but no particle can reach the bottom before 1.04 s, so all of them leave
// during the ending, one by one. That gives a moment with some gone and some still falling.
TEST(Field, PlayDuringARunJoinsNewParticlesToTheOnesOnTheirWay) {
  Config confetti = falling(100, 100);
  confetti.Count = 4;
  auto f = NewField(makeEffect(confetti, {square(4, 4, kRed)}), {{0, 0}, {100, 100}}, 0, {}, SeededRandom(5), kT0,
                    true, 500ms);
  f->Play();
  f->Tick(at(0));
  int i = 1;
  while (f->State() == PlayState::Running && i < 100) f->Tick(at(0.1 * i++));
  auto active = [&] {
    return std::ranges::count_if(f->Particles(), [](const Particle& p) { return p.Active; });
  };
  while (f->State() == PlayState::Ending && active() == 4 && i < 100) f->Tick(at(0.1 * i++));
  // The rest of the test needs this mix; without it the comparison below would show nothing.
  ASSERT_EQ(f->State(), PlayState::Ending);
  ASSERT_LT(active(), 4);
  // A copy, because the next tick changes the field's own list.
  std::vector<Particle> onTheirWay = f->Particles();
  f->Play();
  f->Tick(at(0.1 * i));
  EXPECT_EQ(f->State(), PlayState::Running);
  for (size_t k = 0; k < onTheirWay.size(); ++k) {
    if (onTheirWay[k].Active) {
      // Exact equality holds because the tick that starts a run moves nothing and spawns only into
      // inactive places.
      EXPECT_EQ(f->Particles()[k], onTheirWay[k]);
    }
    EXPECT_TRUE(f->Particles()[k].Active);
  }
}

// Play only records a request, which the next tick acts on. A Cancel before that tick therefore
// withdraws it with no particle placed.
TEST(Field, PlayAndCancelBeforeTheNextTickChangeNothing) {
  Config confetti = falling(100, 100);
  confetti.Count = 4;
  auto effect = makeEffect(confetti, {square(4, 4, kRed)});
  auto idle = NewField(effect, {{0, 0}, {100, 100}}, 0, {}, SeededRandom(1), kT0, true);
  idle->Play();
  idle->Cancel();
  EXPECT_FALSE(idle->Tick(at(1)));
  EXPECT_EQ(idle->State(), PlayState::Idle);
  EXPECT_EQ(idle->TickInterval(), 0ns);
  for (const Particle& p : idle->Particles()) EXPECT_FALSE(p.Active);

  // A run that has started is not cancelled.
  idle->Play();
  // This tick turns the request into a run, after which Cancel has nothing left to withdraw.
  idle->Tick(at(2));
  idle->Cancel();
  EXPECT_EQ(idle->State(), PlayState::Running);

  // A continuous field ignores both.
  auto continuous = NewField(effect, {{0, 0}, {100, 100}}, 0, {}, SeededRandom(1), kT0);
  continuous->Play();
  EXPECT_EQ(continuous->State(), PlayState::Continuous);
  continuous->Cancel();
  EXPECT_EQ(continuous->State(), PlayState::Continuous);
}

// Time spent hidden must not reach the clock, the positions or the canvas.
TEST(Field, HiddenFieldFreezes) {
  Replay rnd({0, 0.5, 0.5});
  auto f = NewField(makeEffect(falling(10, 10), {square(4, 4, kRed)}), {{0, 0}, {100, 100}}, 0, {}, rnd.Source(), kT0);
  f->Tick(at(0.1));
  const auto before = f->Particles();
  f->SetVisible(false);
  EXPECT_FALSE(f->Visible());
  EXPECT_EQ(f->TickInterval(), 0ns);
  // Returns before noting the time, so last_ stays at 0.1 and the tick at 60 measures its gap from
  // there.
  EXPECT_FALSE(f->Tick(at(0.2)));
  EXPECT_NEAR(f->Elapsed(), 0.1, 1e-12);
  EXPECT_EQ(f->Particles(), before);
  auto canvas = testing::blackCanvas(100, 100);
  f->Draw(canvas);
  EXPECT_TRUE(testing::allBlack(canvas));

  // Shown again much later, it catches up a quarter second at most.
  f->SetVisible(true);
  EXPECT_TRUE(f->Visible());
  EXPECT_TRUE(f->Tick(at(60)));
  // The clock stood at 0.1 and the long gap adds 0.25; at 10 px/s that moves the particle 2.5 px.
  EXPECT_NEAR(f->Elapsed(), 0.35, 1e-12);
  EXPECT_NEAR(f->Particles()[0].Y, before[0].Y + 2.5, 1e-9);
}

TEST(FieldDraw, ScalesPositionsAndClipsToTheScaledArea) {
  // Area 10..30: at 1.5 the clip is 15..45. x 11 → 16.5 → 17; y 6 + 0.875 × 24 = 27 → 40.5 → 41.
  Replay rnd({0, 0.05, 0.875});
  auto f = NewField(makeEffect(falling(10, 10), {square(4, 4, kRed)}), {{10, 10}, {30, 30}}, 0, {}, rnd.Source(), kT0);
  // The pixel bounds below hold only for this starting point, so the test stops here if the draws
  // are used differently.
  ASSERT_NEAR(f->Particles()[0].X, 11, 1e-9);
  ASSERT_NEAR(f->Particles()[0].Y, 27, 1e-9);
  auto canvas = testing::blackCanvas(60, 60);
  f->DrawScaled(canvas, 1.5);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 60; ++x) {
      // The scaled picture would reach from y 41 to 47, but the clip ends at 45, so only four of
      // its six rows appear.
      const bool inside = x >= 17 && x < 23 && y >= 41 && y < 45;  // the 6 × 6 frame, cut at the clip
      EXPECT_EQ(canvas.At(x, y), inside ? kRed : kBlack) << x << "," << y;
    }
  }
}

// One particle exercises frame choice, sway, half opacity and drawing over a hole in the canvas
// together.
TEST(FieldDraw, ShowsTheCurrentFrameAtTheSwayedPositionOnlyOverContent) {
  Config cfg = falling(1, 1);
  cfg.Frames = 2;
  cfg.FrameFPS = 4;
  cfg.FPS = 4;
  cfg.Sway = {3, 1};
  cfg.Opacity = {0.5, 0.5};
  // picture, x 20, y 6 + 0.5 × 24 = 18, fall, phase π/2 (sway +3 at 0), opacity, frame 1
  Replay rnd({0, 0.5, 0.5, 0, 0.25, 0, 0.5});
  auto f = NewField(makeEffect(cfg, {strip(4, 4)}), {{0, 0}, {40, 40}}, 0, {}, rnd.Source(), kT0);
  EXPECT_EQ(f->TickInterval(), 250ms);

  auto canvas = testing::blackCanvas(40, 40);
  // Lies within the 4 × 4 picture, which covers x 23 to 26 and y 18 to 21 once swayed.
  canvas.Set(24, 19, {});  // a transparent hole stays transparent
  f->Draw(canvas);
  // Green (frame 1) at half strength, at x 23 rather than 20.
  const Color half{0, 128, 0, 255};  // opacity 0.5 → 128
  EXPECT_EQ(canvas.At(22, 19), kBlack);
  EXPECT_EQ(canvas.At(23, 19), half);
  EXPECT_EQ(canvas.At(26, 21), half);
  EXPECT_EQ(canvas.At(27, 19), kBlack);
  EXPECT_EQ(canvas.At(24, 19), Color{});

  // A quarter second later: the next frame (red), and sway back to the middle (x 20).
  f->Tick(at(0.25));
  // A new canvas, so the half-transparent red is not blended over the green drawn before.
  canvas = testing::blackCanvas(40, 40);
  f->Draw(canvas);
  // The clock gives frame step 1, and with starting frame 1 that is (1 + 1) % 2 = 0, the red one.
  // The sway angle has moved from π/2 to π, where the sine is 0.
  EXPECT_EQ(canvas.At(20, 19), (Color{128, 0, 0, 255}));
  EXPECT_EQ(canvas.At(23, 19), (Color{128, 0, 0, 255}));
  EXPECT_EQ(canvas.At(24, 19), kBlack);
}

// Two pictures of different sizes, twinkle and varied speeds make nearly every kind of draw count
// towards the result.
TEST(Field, ASeededFieldIsReproducible) {
  Config cfg = falling(30, 60);
  cfg.Count = 40;
  cfg.Twinkle = {0.5, 2};
  cfg.Opacity = {0.3, 1};
  auto effect = makeEffect(cfg, {square(4, 4, kRed), square(6, 6, kGreen)});
  auto a = NewField(effect, {{0, 0}, {80, 60}}, 0, {}, SeededRandom(99), kT0);
  auto b = NewField(effect, {{0, 0}, {80, 60}}, 0, {}, SeededRandom(99), kT0);
  auto c = NewField(effect, {{0, 0}, {80, 60}}, 0, {}, SeededRandom(100), kT0);
  // Five seconds at 30 px/s or more carry each particle across the 60 px area at least twice, so
  // draws made on re-entry are compared as well as the first ones.
  for (int i = 1; i <= 100; ++i) {
    a->Tick(at(0.05 * i));
    b->Tick(at(0.05 * i));
  }
  // Exact equality is fair here: both fields do the same arithmetic on the same numbers in the
  // same order.
  EXPECT_EQ(a->Particles(), b->Particles());
  EXPECT_NE(a->Particles(), c->Particles());
  bool both = false;
  for (const Particle& p : a->Particles()) both = both || p.Image == 1;
  EXPECT_TRUE(both);
}

}  // namespace
}  // namespace vxo::ui::animation
