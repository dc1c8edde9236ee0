// The progress line on a terminal: one line, drawn again in place (carriage return) at
// most ten times a second, with the phase's bar, bytes, percentage, rate and time left
// and the engine's status text, never wider than the terminal.
//
// Log records that the console's logger copies to stderr would land in the middle of
// the line when stderr is the same terminal: with `guardLog` the line installs itself
// as the log's console guard (logging::SetConsoleGuard), cleared before each record and
// drawn again below it. Lock order: the logger's lock, then the line's; the line never
// logs.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "main/progress_output.h"

namespace vxo::launcher {

class ProgressLine final : public ProgressOutput {
 public:
  using Clock = std::chrono::steady_clock;
  struct Options {
    std::function<void(const std::string&)> write;  // raw text; stdout by default
    std::function<Clock::time_point()> now;          // the steady clock by default
    std::function<size_t()> columns;                 // stdout's terminal width by default
    bool guardLog = false;
  };
  explicit ProgressLine(Options options);
  ~ProgressLine() override;

  void Progress(double) override {}
  void Status(const std::string& text) override;
  void Report(const updater::Amounts& a) override;
  // The line shows figures of its own: the status keeps the counts.
  void PhaseStatus(const std::string&, const std::string& counts) override { Status(counts); }
  bool Human() const override { return true; }
  // The summary says it.
  void FinalStatus(const std::string&) override {}
  // Blanks the line, prints `line` on its own and draws the progress again below it.
  void Notice(const std::string& line) override;
  // Draws the last state at once and ends the line (and stops guarding the log).
  bool Finish(const updater::RunResult& r) override;

  // The log guard's halves: Clear blanks the line and holds every drawing until the
  // matching Redraw puts it back.
  void Clear();
  void Redraw();

 private:
  struct State;
  std::shared_ptr<State> state_;
  bool guarding_ = false;
};

}  // namespace vxo::launcher
