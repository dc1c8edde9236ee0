// The console's status lines where no terminal shows them (stdout redirected to a file
// or a pipe): every status on a line of its own, so that grep and CI logs see each one.
// The progress of a phase (its counts and figures, a few times a second) makes at most
// one line a second; the latest one held back is printed before the next other status
// and at the end, so that a phase's last figures are not lost. Repeats are dropped; the
// run's final message is left to the summary.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "main/progress_output.h"

namespace vxo::launcher {

class ConsoleReporter final : public ProgressOutput {
 public:
  using Clock = std::chrono::steady_clock;
  // The least time between two lines of progress.
  static constexpr std::chrono::seconds kProgressEvery{1};

  // `write` prints raw text (stdout by default); `now` tells the time (tests step it).
  explicit ConsoleReporter(std::function<void(const std::string&)> write = {},
                           std::function<Clock::time_point()> now = {});

  // A status while a phase still has files to handle (the delete phase's counts) is
  // progress; any other is printed at once.
  void Status(const std::string& text) override;
  void PhaseStatus(const std::string& text, const std::string& counts) override;
  void Report(const updater::Amounts& a) override;
  void Progress(double) override {}
  void FinalStatus(const std::string&) override {}
  void Notice(const std::string& line) override;
  bool Human() const override { return true; }
  bool Finish(const updater::RunResult&) override;

 private:
  void progressLocked(const std::string& text);
  void flushLocked();
  void printLocked(const std::string& text);

  std::function<void(const std::string&)> write_;
  std::function<Clock::time_point()> now_;
  std::mutex mu_;
  std::string last_;                  // the status last printed
  std::optional<std::string> held_;   // progress not printed yet
  std::optional<Clock::time_point> lastLine_;
  bool phaseOpen_ = false;            // the latest amounts have work left
  bool printed_ = false;
};

}  // namespace vxo::launcher
