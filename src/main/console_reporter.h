// The console's status lines where no terminal shows them (stdout redirected): each
// status overwrites the previous one in place (carriage return, padded with spaces to
// the previous one's display width), at most one every 100 ms, repeats dropped.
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
  // `write` prints raw text (stdout by default); `now` tells the time (tests step it).
  explicit ConsoleReporter(std::function<void(const std::string&)> write = {},
                           std::function<Clock::time_point()> now = {});

  void Status(const std::string& text) override;
  void Progress(double) override {}
  bool Human() const override { return true; }
  void Finish(const updater::RunResult&) override {}

 private:
  std::function<void(const std::string&)> write_;
  std::function<Clock::time_point()> now_;
  std::mutex mu_;
  std::string lastStatus_;
  std::optional<Clock::time_point> lastPrint_;
  size_t width_ = 0;
};

}  // namespace vxo::launcher
