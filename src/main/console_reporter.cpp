#include "main/console_reporter.h"

namespace vxo::launcher {

ConsoleReporter::ConsoleReporter(std::function<void(const std::string&)> write,
                                 std::function<Clock::time_point()> now)
    : write_(write ? std::move(write) : WriteStdout),
      now_(now ? std::move(now) : &Clock::now) {}

void ConsoleReporter::Status(const std::string& text) {
  std::lock_guard lock(mu_);
  if (phaseOpen_) return progressLocked(text);
  if (text == last_) return;
  flushLocked();
  printLocked(text);
}

void ConsoleReporter::PhaseStatus(const std::string& text, const std::string&) {
  std::lock_guard lock(mu_);
  progressLocked(text);
}

void ConsoleReporter::Report(const updater::Amounts& a) {
  std::lock_guard lock(mu_);
  phaseOpen_ = a.files < a.totalFiles || a.bytes < a.totalBytes;
}

void ConsoleReporter::Notice(const std::string& line) {
  std::lock_guard lock(mu_);
  write_(line + "\n");
  printed_ = true;
}

bool ConsoleReporter::Finish(const updater::RunResult&) {
  std::lock_guard lock(mu_);
  flushLocked();
  return printed_;
}

void ConsoleReporter::progressLocked(const std::string& text) {
  if (text == last_) {
    held_.reset();
    return;
  }
  if (lastLine_ && now_() - *lastLine_ < kProgressEvery) {
    held_ = text;  // the latest wins
    return;
  }
  held_.reset();
  printLocked(text);
}

void ConsoleReporter::flushLocked() {
  if (held_ && *held_ != last_) printLocked(*held_);
  held_.reset();
}

void ConsoleReporter::printLocked(const std::string& text) {
  write_(text + "\n");
  last_ = text;
  lastLine_ = now_();
  printed_ = true;
}

}  // namespace vxo::launcher
