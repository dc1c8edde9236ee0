// Keeps an unexpected failure in a background task from ending the launcher silently:
// an exception escaping a task is caught, logged with the stack where it was thrown,
// written to a crash file and announced through the report hook, and the process goes
// on. Also: the start-up error file, once-only warning keys, and fatal-signal capture.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "base/error.h"
#include "logging/logger.h"

namespace vxo::guard {

// The launcher version written into crash and start-up error files ("unknown" until
// set). Set during start-up, before any task starts.
void SetVersion(std::string_view version);
std::string Version();

// Called after every Report with the site name and the failure's text.
using ReportHookFn = std::function<void(std::string_view where, std::string_view value)>;
void SetReportHook(ReportHookFn hook);

// Starts `fn` as a background task named `name` (seen in logs, crash files and stack
// dumps); an exception escaping it is reported and ends only that task.
[[nodiscard]] std::jthread Spawn(const logging::Logger& log, std::string name, std::function<void()> fn);

// Runs `fn` on the calling task; an exception escaping it is reported under `name`
// with the stack where it was thrown. Returns whether `fn` finished normally.
bool Recover(const logging::Logger& log, std::string_view name, const std::function<void()>& fn);

// Record, then the report hook. Never throws.
void Report(const logging::Logger& log, std::string_view name, std::string_view value, std::string_view stack);

// Logs the failure (a "PANIC" record, the stack, the crash file's path) and writes the
// crash file beside the log, or in the fallback log folder when there is no log file.
// Never throws.
void Record(const logging::Logger& log, std::string_view where, std::string_view value, std::string_view stack);

// The text of the exception in flight (call inside a catch block).
std::string CurrentExceptionText();

// Writes "startup-error.txt" in the fallback log folder; returns its path, or empty
// text when it could not be written.
std::string StartupErrorFile(const Error& err);

// Tells whether a key is offered for the first time; safe from any task.
class OnceSet {
 public:
  bool First(std::string_view key);

 private:
  std::mutex mu_;
  std::set<std::string, std::less<>> seen_;
};

// On SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT: write the crash file and the
// "PANIC" records as far as that can be done safely, then end the process with the
// signal. `log` is where the records go (its folder takes the crash file). Calling it
// again replaces the log.
void InstallCrashHandler(const logging::Logger& log);

}  // namespace vxo::guard
