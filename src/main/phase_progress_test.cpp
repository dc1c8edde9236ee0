#include "main/phase_progress.h"

#include <gtest/gtest.h>

namespace vxo::launcher {
namespace {

using namespace std::chrono_literals;
using Phase = updater::Amounts::Phase;
using Clock = RateWindow::Clock;

TEST(RateWindow, AveragesTheLastSecondsAndFallsToZeroWhenStalled) {
  RateWindow w(3s);
  Clock::time_point t0{};
  EXPECT_FALSE(w.Rate(t0));
  // 1000 units a second for 10 s, reported every 10 ms (most samples merge).
  for (int ms = 0; ms <= 10000; ms += 10) w.Add(t0 + std::chrono::milliseconds(ms), ms);
  EXPECT_NEAR(*w.Rate(t0 + 10s), 1000, 40);
  // Then 4000 a second: after the window has passed, only the new rate shows.
  for (int ms = 10; ms <= 4000; ms += 10) w.Add(t0 + 10s + std::chrono::milliseconds(ms), 10000 + 4 * ms);
  EXPECT_NEAR(*w.Rate(t0 + 14s), 4000, 150);
  // Nothing more: the rate decays, and is 0 once the window holds no movement.
  EXPECT_LT(*w.Rate(t0 + 16s), 2000);
  EXPECT_EQ(*w.Rate(t0 + 18s), 0);
}

TEST(RateWindow, UnknownUntilASecondIsCovered) {
  RateWindow w(3s);
  Clock::time_point t0{};
  w.Add(t0, 0);
  w.Add(t0 + 500ms, 5000);
  EXPECT_FALSE(w.Rate(t0 + 900ms));
  EXPECT_NEAR(*w.Rate(t0 + 1s), 5000, 1);
}

TEST(PhaseProgress, FollowsPhasesAndIgnoresReportsAfterTheEnd) {
  PhaseProgress p;
  Clock::time_point t{};
  EXPECT_FALSE(p.Fraction());
  EXPECT_EQ(p.Add({Phase::Check, 0, 4, 0, 1000}, t), PhaseProgress::Taken::NewPhase);
  EXPECT_EQ(p.Add({Phase::Check, 1, 4, 250, 1000}, t += 1s), PhaseProgress::Taken::Update);
  EXPECT_DOUBLE_EQ(*p.Fraction(), 0.25);
  EXPECT_NEAR(*p.SecondsLeft(t), 3, 0.01);  // 750 bytes left at 250 a second
  EXPECT_EQ(p.Add({Phase::Check, 4, 4, 1000, 1000}, t += 1s), PhaseProgress::Taken::Update);
  EXPECT_TRUE(p.Complete());
  EXPECT_FALSE(p.SecondsLeft(t));
  // A task that read its amounts before the last one reports late: not taken.
  EXPECT_EQ(p.Add({Phase::Check, 3, 4, 900, 1000}, t), PhaseProgress::Taken::Stale);
  EXPECT_EQ(p.Current().files, 4);

  // A new phase starts its rate afresh; without bytes the share is by files.
  EXPECT_EQ(p.Add({Phase::Delete, 1, 5, 0, 0}, t += 1s), PhaseProgress::Taken::NewPhase);
  EXPECT_DOUBLE_EQ(*p.Fraction(), 0.2);
  EXPECT_FALSE(p.Rate(t));
  EXPECT_EQ(p.Add({Phase::Download, 0, 2, 0, 0}, t), PhaseProgress::Taken::NewPhase);
  EXPECT_DOUBLE_EQ(*p.Fraction(), 0);
}

}  // namespace
}  // namespace vxo::launcher
