/*
 * Prints a status only if it passes the repeat check and then the time limit, holding one mutex
 * from reading the clock to storing the new state.
 */
#include "main/console_reporter.h"


#include "main/display_width.h"

namespace vxo::launcher {

ConsoleReporter::ConsoleReporter(std::function<void(const std::string&)> write,
                                 std::function<Clock::time_point()> now)
    : write_(write ? std::move(write) : WriteStdout),
      now_(now ? std::move(now) : &Clock::now) {}

void ConsoleReporter::Status(const std::string& text) {
  std::lock_guard lock(mu_);
  Clock::time_point now = now_();
  if (text == lastStatus_) return;
  if (lastPrint_ && now - *lastPrint_ < std::chrono::milliseconds(100)) return;  // dropped, not delayed
  std::string line = "\r" + text;
  size_t width = DisplayWidth(text);
  if (width_ > width) line.append(width_ - width, ' ');
  write_(line);
  // Stored only after printing, so a status dropped by the time limit is not taken for a repeat
  // when sent again.
  lastStatus_ = text;
  lastPrint_ = now;
  width_ = width;
}

}  // namespace vxo::launcher
