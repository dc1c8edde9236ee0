// "--Progress=json": one JSON object a line on stdout, for programs that drive the
// console mode.
//   {"event":"status","text":"Checking files... (12 / 40)"}      each new status text
//   {"event":"progress","phase":"check","files":12,"totalFiles":40,"bytes":1048576,
//    "totalBytes":9437184,"rate":524288,"secondsLeft":16}        at most ten a second per
//        phase, and always the first and the last of each; "rate" (bytes per second over
//        the last seconds) and "secondsLeft" are null while unknown
//   {"event":"status","text":"..."}                              the final message, then
//   {"event":"result","ok":true,"version":"7","versionChanged":true,"checked":3,
//    "downloaded":1,"deleted":0,"bytesDownloaded":3000,"reason":"","hint":"",
//    "message":"...","error":"","seconds":1.25}                   once, at the end
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "main/phase_progress.h"
#include "main/progress_output.h"

namespace vxo::launcher {

class JsonProgress final : public ProgressOutput {
 public:
  using Clock = std::chrono::steady_clock;
  // `write` prints one line with its newline (stdout by default); `now` tells the time.
  explicit JsonProgress(std::function<void(const std::string&)> write = {},
                        std::function<Clock::time_point()> now = {});

  void Progress(double) override {}
  void Status(const std::string& text) override;
  void Report(const updater::Amounts& a) override;
  // The figures are in the progress events: the status keeps the counts.
  void PhaseStatus(const std::string&, const std::string& counts) override { Status(counts); }
  bool Human() const override { return false; }
  // Said by Finish, in the words the result carries.
  void FinalStatus(const std::string&) override {}
  // On stderr: stdout is for JSON alone.
  void Notice(const std::string& line) override;
  // The pending last progress of the phase under way, the status of the result's
  // message, then the result event. Leaves nothing for people on stdout.
  bool Finish(const updater::RunResult& r) override;

 private:
  void emitLocked(Clock::time_point now);

  std::function<void(const std::string&)> write_;
  std::function<Clock::time_point()> now_;
  std::mutex mu_;
  PhaseProgress phase_;
  bool pending_ = false;  // the phase's latest amounts are not printed yet
  std::optional<Clock::time_point> lastEmit_;
  std::optional<std::string> lastStatus_;
};

}  // namespace vxo::launcher
