// The amounts of the update phase under way, as the engine reports them, with the
// current rate (bytes per second over the last few seconds) and the time left.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

#include "updater/updater.h"

namespace vxo::launcher {

// A rate over a sliding window of a growing count.
class RateWindow {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RateWindow(Clock::duration span = std::chrono::seconds(3)) : span_(span) {}

  // The count at a time (samples closer than 100 ms to the previous one replace it).
  void Add(Clock::time_point at, int64_t count);
  void Reset() { samples_.clear(); }
  // Units per second from the window's start to `now`; unknown until the samples
  // cover a second. A count that stopped growing gives 0.
  std::optional<double> Rate(Clock::time_point now);

 private:
  struct Sample {
    Clock::time_point at;
    int64_t count;
  };
  Clock::duration span_;
  std::deque<Sample> samples_;
};

// The phase under way. Not thread-safe: its owner locks.
class PhaseProgress {
 public:
  using Clock = RateWindow::Clock;
  enum class Taken { Stale, NewPhase, Update };

  // Stale: a report of a phase already complete (from a task that was overtaken).
  Taken Add(const updater::Amounts& a, Clock::time_point now);
  bool Started() const { return started_; }
  const updater::Amounts& Current() const { return current_; }
  // Every file handled and every byte counted.
  bool Complete() const;
  // The share done: by bytes when the phase counts bytes, else by files; unknown
  // without totals.
  std::optional<double> Fraction() const;
  std::optional<double> Rate(Clock::time_point now) { return window_.Rate(now); }
  // The remaining bytes over the current rate; unknown when nothing moves.
  std::optional<double> SecondsLeft(Clock::time_point now);

 private:
  bool started_ = false;
  updater::Amounts current_;
  RateWindow window_;
};

// "delete", "check" or "download".
const char* PhaseName(updater::Amounts::Phase phase);

}  // namespace vxo::launcher
