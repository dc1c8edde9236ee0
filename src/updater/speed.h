// Internal to the update engine: the amounts of the check or download phase as the
// workers count them (atomics: files, bytes, network bytes), the progress bar following
// the bytes, and a ticker task that makes the status line a few times a second with the
// bytes, the rate and the time left, both averaged over the last few seconds so that
// they read steadily.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/context.h"
#include "updater/run_context.h"
#include "updater/status_text.h"

namespace vxo::updater {

// The rate of a growing count over a sliding span of time.
class RateWindow {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RateWindow(Clock::duration span) : span_(span) {}

  // The count at a time; samples older than the span go, but for the one at its start.
  void Add(Clock::time_point at, int64_t count);
  // Units per second over the samples kept; unknown until they cover `least`. A count
  // that went down (bytes taken back) gives 0.
  std::optional<double> Rate(Clock::duration least) const;

 private:
  struct Sample {
    Clock::time_point at;
    int64_t count;
  };
  Clock::duration span_;
  std::deque<Sample> samples_;
};

class PhaseMeter {
 public:
  using Clock = std::chrono::steady_clock;
  struct Setup {
    Amounts::Phase phase = Amounts::Phase::Check;
    int64_t totalFiles = 0, totalBytes = 0;
    // The status line from the files done and the figures (PlayerUnits::Amounts).
    std::function<StatusLine(int64_t done, const std::string& figures)> status = {};
    bool showRate = false;  // the network rate (Received) on the line: the download's
    const char* tickerSite = "";  // the ticker's name in crash records
  };

  PhaseMeter(const RunContext& run, const Context& ctx, Setup setup);
  ~PhaseMeter() { Stop(); }
  PhaseMeter(const PhaseMeter&) = delete;
  PhaseMeter& operator=(const PhaseMeter&) = delete;

  // Progress 0 and the first status, then the ticker.
  void Start();
  // Stops the ticker and waits for it: no status of the phase comes after.
  void Stop();

  // Any worker. Bytes worked through now (hashed, installed): the bar, the figures and
  // the time left.
  void Work(int64_t n);
  // Bytes counted as handled without work now (a file not read, a kept partial
  // download; negative: an attempt's bytes taken back): the bar and the figures only.
  void Count(int64_t n);
  // Network bytes as they arrive (compressed): the rate shown.
  void Received(int64_t n) { received_.fetch_add(n); }
  void FileDone();

  int64_t Files() const { return files_.load(); }
  int64_t ReceivedBytes() const { return received_.load(); }
  Clock::duration Elapsed() const { return Clock::now() - start_; }

 private:
  void changed();
  void tick(Clock::time_point now);
  Amounts amounts() const;

  const RunContext& run_;
  Context ctx_;
  Setup setup_;
  PlayerUnits units_;
  Clock::time_point start_ = Clock::now();
  std::atomic<int64_t> files_{0}, bytes_{0}, worked_{0}, received_{0};
  std::atomic<int> shownPermille_{-1};
  std::mutex progressMu_;  // Progress calls in the order of the counts they show
  // The ticker's own.
  RateWindow workRate_, receivedRate_;
  std::string lastStatus_;
  CancelFunc stopTicker_;
  std::jthread ticker_;
};

}  // namespace vxo::updater
