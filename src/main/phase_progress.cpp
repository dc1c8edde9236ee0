/*
 * Keeps the latest amounts of one phase and derives share, rate and time left from them. Add
 * stores a report and samples its byte count in the rate window; a change of phase empties the
 * window, so rates never mix phases. Rate and SecondsLeft also trim old samples, so reading them
 * changes state.
 */
#include "main/phase_progress.h"

#include <algorithm>

namespace vxo::launcher {

void RateWindow::Add(Clock::time_point at, int64_t count) {
  // Compared with the last sample but one, so the newest count is always kept while frequent
  // reports do not pile up: reports at 0, 50 and 90 ms leave 0 and 90.
  if (samples_.size() >= 2 && at - samples_[samples_.size() - 2].at < std::chrono::milliseconds(100)) {
    samples_.back() = {at, count};
  } else {
    samples_.push_back({at, count});
  }
}

std::optional<double> RateWindow::Rate(Clock::time_point now) {
  // The first sample kept is the last one at or before the window's start.
  while (samples_.size() >= 2 && samples_[1].at <= now - span_) samples_.pop_front();
  if (samples_.empty()) return std::nullopt;
  // Measured to now, not to the last sample, so the rate decays during a stall.
  double elapsed = std::chrono::duration<double>(now - samples_.front().at).count();
  if (elapsed < 1.0) return std::nullopt;
  double moved = static_cast<double>(samples_.back().count - samples_.front().count);
  return std::max(0.0, moved / elapsed);
}

PhaseProgress::Taken PhaseProgress::Add(const updater::Amounts& a, Clock::time_point now) {
  Taken taken = Taken::Update;
  if (!started_ || a.phase != current_.phase) {
    started_ = true;
    window_.Reset();
    taken = Taken::NewPhase;
  } else if (Complete()) {
    // Returns before current_ and the window change.
    return Taken::Stale;
  }
  current_ = a;
  window_.Add(now, a.bytes);
  return taken;
}

bool PhaseProgress::Complete() const {
  return started_ && current_.files >= current_.totalFiles && current_.bytes >= current_.totalBytes;
}

std::optional<double> PhaseProgress::Fraction() const {
  if (!started_) return std::nullopt;
  auto share = [](int64_t done, int64_t total) { return std::clamp(double(done) / double(total), 0.0, 1.0); };
  if (current_.totalBytes > 0) return share(current_.bytes, current_.totalBytes);
  if (current_.totalFiles > 0) return share(current_.files, current_.totalFiles);
  return std::nullopt;
}

std::optional<double> PhaseProgress::SecondsLeft(Clock::time_point now) {
  int64_t left = current_.totalBytes - current_.bytes;
  auto rate = Rate(now);
  // A phase that counts only files has no bytes left, so no time is given.
  if (!started_ || left <= 0 || !rate || *rate <= 0) return std::nullopt;
  return double(left) / *rate;
}

const char* PhaseName(updater::Amounts::Phase phase) {
  switch (phase) {
    case updater::Amounts::Phase::Delete: return "delete";
    case updater::Amounts::Phase::Check: return "check";
    case updater::Amounts::Phase::Download: return "download";
  }
  return "";
}

}  // namespace vxo::launcher
