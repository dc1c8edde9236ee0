// Fatal signals: the crash file and the log records written with fixed buffers and
// plain system calls, then the process ends with the signal it received. This is the
// one place outside src/platform that calls open, write and mkdir itself: it runs inside
// a signal handler, where only async-signal-safe calls are allowed, and the platform
// layer's operations allocate (error values, strings).
#include <backtrace.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>

#include "base/filepath.h"
#include "guard/crash_text.h"
#include "guard/guard.h"
#include "guard/stack.h"
#include "platform/local_time.h"

namespace vxo::guard {
namespace {

using crash::Buf;
using crash::Civil;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

struct Config {
  logging::Logger log;
  char dir[4096];
  long offset;  // seconds east of UTC when the handler was installed
  backtrace_state* symbols;
};
std::atomic<Config*> config{nullptr};
std::atomic<bool> handling{false};
Buf stackText, content, lines;

const char* signalText(int sig) {
  switch (sig) {
    case SIGSEGV: return "signal SIGSEGV: segmentation violation";
    case SIGBUS: return "signal SIGBUS: bus error";
    case SIGFPE: return "signal SIGFPE: floating-point exception";
    case SIGILL: return "signal SIGILL: illegal instruction";
    case SIGABRT: return "signal SIGABRT: abort";
    default: return "fatal signal";
  }
}

// Creates `dir` with every missing folder above it (a fresh profile may have no cache
// folder yet): plain mkdir calls on a copy in a fixed buffer, safe in a signal handler,
// where the platform layer's MkdirAll (strings, error values) is not. An existing folder
// is fine; any other failure shows when the file is opened.
void makeFolders(const char* dir) {
  static char path[sizeof Config::dir];
  const size_t n = ::strnlen(dir, sizeof path - 1);
  std::memcpy(path, dir, n);
  path[n] = '\0';
  for (size_t i = 1; i <= n; ++i) {
    if (i < n && path[i] != '/') continue;
    const char end = path[i];
    path[i] = '\0';
    ::mkdir(path, 0755);
    path[i] = end;
  }
}

void logLine(int fd, const Civil& c, long millis, const char* body) {
  if (fd < 0) return;
  lines.len = 0;
  crash::AddLogLine(lines, c, millis, body);
  (void)!::write(fd, lines.data, lines.len);
}

void onFatalSignal(int sig, siginfo_t*, void*) {
  Config* cfg = config.load();
  if (cfg && !handling.exchange(true)) {
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    Civil c = crash::ToCivil(ts.tv_sec + cfg->offset);
    long millis = ts.tv_nsec / 1000000;

    // The stack of the failing task.
    stackText.len = 0;
    void* raw[64];
    int n = ::backtrace(raw, 64);
    for (int i = 2; i < n; ++i) {  // frames 0 and 1: this handler and the signal trampoline
      // The first frame is the faulting instruction itself; the others are return
      // addresses, which point after their call.
      uintptr_t pc = reinterpret_cast<uintptr_t>(raw[i]) - (i == 2 ? 0 : 1);
      bool found = false;
      if (cfg->symbols) {
        backtrace_pcinfo(
            cfg->symbols, pc,
            [](void* data, uintptr_t, const char* file, int line, const char* fn) -> int {
              if (!fn && !file) return 0;
              *static_cast<bool*>(data) = true;
              crash::AddFrame(stackText, fn, file, line);
              return 0;
            },
            [](void*, const char*, int) {}, &found);
      }
      if (!found) crash::AddUnknownFrame(stackText, reinterpret_cast<uintptr_t>(raw[i]));
    }

    // The crash file.
    lines.len = 0;
    crash::AddFilePath(lines, cfg->dir, c);
    char path[4200];
    std::memcpy(path, lines.data, lines.len + 1);

    const char* task = CurrentTaskNameText();
    content.len = 0;
    crash::AddFileText(content, c, cfg->offset, task, signalText(sig), stackText);

    makeFolders(cfg->dir);
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool written = false;
    if (fd >= 0) {
      written = ::write(fd, content.data, content.len) == static_cast<ssize_t>(content.len);
      ::close(fd);
    }

    // The log records.
    int logFd = cfg->log.FileDescriptor();
    content.len = 0;
    crash::AddPanicRecord(content, task, signalText(sig), LiveTasks());
    logLine(logFd, c, millis, content.data);
    content.len = 0;
    content.add(stackText.data, stackText.len > 0 ? stackText.len - 1 : 0);
    logLine(logFd, c, millis, content.data);
    if (written) {
      content.len = 0;
      content.add("crash details were also written to a separate file path=");
      content.value(path);
      logLine(logFd, c, millis, content.data);
    }
  }
  // End the process with the same signal.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void InstallCrashHandler(const logging::Logger& log) {
  auto* cfg = new Config{log, {}, 0, nullptr};  // kept for the life of the process
  std::string dir = filepath::Dir(log.Path().empty() ? logging::FallbackPath() : log.Path());
  std::strncpy(cfg->dir, dir.c_str(), sizeof cfg->dir - 1);
  cfg->offset = platform::LocalTime(std::time(nullptr)).offset;
  cfg->symbols = backtrace_create_state(nullptr, 1, nullptr, nullptr);
  void* prime[1];
  ::backtrace(prime, 1);  // load the unwinder now, not inside the handler
  Config* old = config.exchange(cfg);
  (void)old;  // a handler may still be reading it: never freed

  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_sigaction = onFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
  });
}

}  // namespace vxo::guard
