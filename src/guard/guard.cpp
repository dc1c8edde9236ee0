/*
 * Turns an exception that escapes a task into log records, a crash file and a hook call. A spawned
 * task runs inside Recover, which catches whatever is thrown and hands its text and stack to
 * Report; Report has Record do the logging and file writing, then calls the hook. The hook is
 * shared between threads under its own mutex.
 */
#include "guard/guard.h"

#include <ctime>
#include <exception>
#include <typeinfo>

#include "base/filepath.h"
#include "base/fmt.h"
#include "guard/clock_text.h"
#include "guard/crash_state.h"
#include "guard/stack.h"
#include "platform/files.h"

namespace vxo::guard {
namespace {

std::mutex hookMu;
ReportHookFn reportHook;

// The crash file in `dir`; its path, or an error.
Result<std::string> writeCrashFile(const std::string& dir, std::string_view where, std::string_view value,
                                   std::string_view stack) {
  if (auto made = platform::MkdirAll(dir); !made) return Fail(made);
  std::time_t now = std::time(nullptr);
  // The name resolves to one second, so two failures within the same second get the same path.
  std::string path = filepath::Join({dir, CrashFileName(now)});
  std::string content =
      Sprintf("VXOstrel launcher %s\n%s\n\nin: %s\npanic: %v\n\n%s", Version(), RFC3339(now), where, value, stack);
  if (auto written = platform::WriteFile(path, content); !written) return Fail(written);
  return path;
}

}  // namespace

void SetVersion(std::string_view version) { crash::SetVersion(version); }
std::string Version() { return crash::Version(); }

void SetReportHook(ReportHookFn hook) {
  std::lock_guard lock(hookMu);
  reportHook = std::move(hook);
}

std::jthread Spawn(const logging::Logger& log, std::string name, std::function<void()> fn) {
  // The closure owns its copies of the logger, name and function, but anything `fn` itself
  // captured by reference must outlive the thread. Destroying the returned jthread blocks until
  // `fn` returns.
  return std::jthread([log, name = std::move(name), fn = std::move(fn)] {
    ThreadRegistration registration(name);
    Recover(log, name, fn);
  });
}

bool Recover(const logging::Logger& log, std::string_view name, const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (...) {
    std::string value = CurrentExceptionText();
    Report(log, name, value, Symbolize(ThrownFrames()));
    return false;
  }
}

void Report(const logging::Logger& log, std::string_view name, std::string_view value, std::string_view stack) {
  try {
    // Recording comes first, so a hook that throws costs no log record or crash file.
    Record(log, name, value, stack);
    ReportHookFn hook;
    {
      std::lock_guard lock(hookMu);
      // Copied under the lock and called outside it, so a hook may call SetReportHook without
      // deadlock; a replaced hook can still be running afterwards.
      hook = reportHook;
    }
    if (hook) hook(name, value);
  } catch (...) {
    // Reporting must never end the process.
  }
}

void Record(const logging::Logger& log, std::string_view where, std::string_view value, std::string_view stack) {
  try {
    log.Error("PANIC - an internal error was recovered; please send this log to support", "in", where, "panic",
              value, "tasks", LiveTasks());
    log.Error(stack);
    std::string dir = filepath::Dir(log.Path().empty() ? logging::FallbackPath() : log.Path());
    if (auto path = writeCrashFile(dir, where, value, stack)) {
      log.Error("crash details were also written to a separate file", "path", *path);
    }
  } catch (...) {
  }
}

std::string CurrentExceptionText() {
  try {
    // Rethrows the current exception to sort it by type; with none in flight this would call
    // std::terminate.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s;
  } catch (...) {
    return "unknown exception";
  }
}

std::string StartupErrorFile(const Error& err) {
  std::string dir = filepath::Dir(logging::FallbackPath());
  if (!platform::MkdirAll(dir)) return {};
  std::string path = filepath::Join({dir, "startup-error.txt"});
  std::string content = Sprintf("VXOstrel launcher %s\n%s\n\nThe launcher could not start:\n%v\n", Version(),
                                RFC3339(std::time(nullptr)), err);
  if (!platform::WriteFile(path, content)) return {};
  return path;
}

bool OnceSet::First(std::string_view key) {
  std::lock_guard lock(mu_);
  // Insertion and test are one step under the lock, so of several tasks offering the same key
  // exactly one gets true.
  return seen_.emplace(key).second;
}

}  // namespace vxo::guard
