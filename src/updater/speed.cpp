/*
 * Turns the counts of many workers into a progress bar and a status line. Workers add to atomic
 * counters, and each change is reported at once and may move the bar. Separately, a ticker thread
 * samples the counters, works out the rate and the time left, and sends the line when its text has
 * changed. The rate windows and the last line have no lock: Start uses them before the ticker
 * exists, and after that only the ticker does.
 */
#include "updater/speed.h"

#include <algorithm>
#include <cmath>

#include "guard/guard.h"

namespace vxo::updater {

void RateWindow::Add(Clock::time_point at, int64_t count) {
  // The front goes only when the second sample is itself a span old. With a span of 5 s and
  // samples at 0 to 6 s, the one at 0 goes and the one at 1 stays, so the full span remains
  // covered.
  samples_.push_back({at, count});
  while (samples_.size() >= 2 && samples_[1].at <= at - span_) samples_.pop_front();
}

std::optional<double> RateWindow::Rate(Clock::duration least) const {
  if (samples_.size() < 2) return std::nullopt;
  const Clock::duration covered = samples_.back().at - samples_.front().at;
  // The second test keeps the division below from a zero time even when `least` is zero.
  if (covered < least || covered.count() <= 0) return std::nullopt;
  double moved = static_cast<double>(samples_.back().count - samples_.front().count);
  return std::max(0.0, moved / std::chrono::duration<double>(covered).count());
}

PhaseMeter::PhaseMeter(const RunContext& run, const Context& ctx, Setup setup)
    : run_(run),
      ctx_(ctx),
      setup_(std::move(setup)),
      units_(run.texts, run.options.Language),
      workRate_(run.timing.rateSpan),
      receivedRate_(run.timing.rateSpan) {}

Amounts PhaseMeter::amounts() const {
  return {setup_.phase, files_.load(), setup_.totalFiles, bytes_.load(), setup_.totalBytes};
}

namespace {

// The share done: by bytes when the phase has any, else by files.
double fractionOf(const Amounts& a) {
  auto share = [](int64_t done, int64_t total) {
    return std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
  };
  if (a.totalBytes > 0) return share(a.bytes, a.totalBytes);
  if (a.totalFiles > 0) return share(a.files, a.totalFiles);
  return 0;
}

// Rounded down, so 0.9996 gives 999 and not yet 1000.
int permille(double fraction) { return static_cast<int>(std::floor(fraction * 1000)); }

}  // namespace

void PhaseMeter::Start() {
  start_ = Clock::now();
  // Matches the Progress(0) below, so that `changed` does not send 0 again.
  shownPermille_.store(0);
  run_.reporter.Report(amounts());
  run_.reporter.Progress(0);
  tick(start_);
  auto [tickCtx, stop] = Context::WithCancel(ctx_);
  stopTicker_ = std::move(stop);
  ticker_ = std::jthread([this, c = tickCtx] {
    guard::Recover(run_.log, setup_.tickerSite, [&] {
      while (!c.Wait(run_.timing.statusTick)) tick(Clock::now());
    });
  });
}

void PhaseMeter::Stop() {
  // Cancel before the join: the ticker's loop ends only once its context is done.
  if (stopTicker_) stopTicker_();
  if (ticker_.joinable()) ticker_.join();
}

void PhaseMeter::Work(int64_t n) {
  worked_.fetch_add(n);
  bytes_.fetch_add(n);
  changed();
}

void PhaseMeter::Count(int64_t n) {
  bytes_.fetch_add(n);
  changed();
}

void PhaseMeter::FileDone() {
  files_.fetch_add(1);
  changed();
}

void PhaseMeter::changed() {
  Amounts a = amounts();
  run_.reporter.Report(a);
  // The bar moves in steps of a thousandth: a chunk's worth of bytes rarely moves it,
  // and then costs one atomic read.
  if (permille(fractionOf(a)) == shownPermille_.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(progressMu_);
  a = amounts();  // the latest, so that the last call shows the last counts
  double fraction = fractionOf(a);
  // Another worker may have shown this step while this one waited for the lock.
  if (permille(fraction) == shownPermille_.load()) return;
  shownPermille_.store(permille(fraction));
  run_.reporter.Progress(fraction);
}

void PhaseMeter::tick(Clock::time_point now) {
  const Amounts a = amounts();
  workRate_.Add(now, worked_.load());
  receivedRate_.Add(now, received_.load());
  std::optional<double> rate, left;
  if (setup_.showRate) rate = receivedRate_.Rate(run_.timing.speedTick);
  const int64_t remaining = a.totalBytes - a.bytes;
  if (now - start_ >= run_.timing.steadyAfter && remaining > 0) {
    auto pace = workRate_.Rate(run_.timing.speedTick);
    // The pace comes from `worked_`, so bytes merely counted do not make it look faster: 300 MB
    // left at 10 MB/s gives 30 s.
    if (pace && *pace > 0) left = static_cast<double>(remaining) / *pace;
  }
  StatusLine line = setup_.status(a.files, units_.Amounts(a.bytes, a.totalBytes, rate, left));
  if (line.text == lastStatus_) return;
  lastStatus_ = line.text;
  run_.reporter.PhaseStatus(line.text, line.counts);
}

}  // namespace vxo::updater
