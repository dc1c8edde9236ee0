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
#include <mutex>

#include "base/filepath.h"
#include "guard/crash_state.h"
#include "guard/guard.h"
#include "guard/stack.h"

namespace vxo::guard {
namespace crash {
namespace {

std::mutex versionMu;
char version[128] = "unknown";

}  // namespace

void SetVersion(std::string_view v) {
  std::lock_guard lock(versionMu);
  size_t n = std::min(v.size(), sizeof version - 1);
  std::memcpy(version, v.data(), n);
  version[n] = '\0';
}

std::string Version() {
  std::lock_guard lock(versionMu);
  return version;
}

const char* VersionText() { return version; }

}  // namespace crash

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// A text built in a fixed buffer; overflow is cut off.
struct Buf {
  char data[32768];
  size_t len = 0;
  void add(const char* s, size_t n) {
    n = std::min(n, sizeof data - 1 - len);
    std::memcpy(data + len, s, n);
    len += n;
    data[len] = '\0';
  }
  void add(const char* s) { add(s, std::strlen(s)); }
  void num(long v, int width = 0) {
    char tmp[24];
    int i = 0;
    bool neg = v < 0;
    unsigned long u = neg ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
      tmp[i++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u > 0 || i < width);
    if (neg) add("-");
    while (i > 0) add(&tmp[--i], 1);
  }
  void hex(uintptr_t v) {
    static const char digits[] = "0123456789abcdef";
    char tmp[2 + 16];
    int i = 0;
    do {
      tmp[i++] = digits[v & 15];
      v >>= 4;
    } while (v > 0);
    add("0x");
    while (i > 0) add(&tmp[--i], 1);
  }
  // A log value: in double quotes with escapes when it holds a space, tab or quote.
  void value(const char* s) {
    if (!std::strpbrk(s, " \t\"")) return add(s);
    add("\"");
    for (; *s; ++s) {
      if (*s == '"' || *s == '\\') add("\\");
      add(s, 1);
    }
    add("\"");
  }
};

struct Config {
  logging::Logger log;
  char dir[4096];
  long offset;  // seconds east of UTC when the handler was installed
  backtrace_state* symbols;
};
std::atomic<Config*> config{nullptr};
std::atomic<bool> handling{false};
Buf stackText, content, lines;

// Local civil time from Unix seconds (no locale or time-zone calls).
struct Civil {
  long year, month, day, hour, minute, second;
};
Civil civil(long t) {
  long days = t / 86400, secs = t % 86400;
  if (secs < 0) {
    secs += 86400;
    days -= 1;
  }
  days += 719468;  // days from 0000-03-01 to 1970-01-01
  long era = (days >= 0 ? days : days - 146096) / 146097;
  long doe = days - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  long d = doy - (153 * mp + 2) / 5 + 1;
  long m = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (m <= 2), m, d, secs / 3600, secs % 3600 / 60, secs % 60};
}

// "2026-09-25"
void addDate(Buf& b, const Civil& c) {
  b.num(c.year, 4);
  b.add("-");
  b.num(c.month, 2);
  b.add("-");
  b.num(c.day, 2);
}

// "13:13:31"
void addTime(Buf& b, const Civil& c) {
  b.num(c.hour, 2);
  b.add(":");
  b.num(c.minute, 2);
  b.add(":");
  b.num(c.second, 2);
}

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
  lines.add("[");
  addTime(lines, c);
  lines.add(".");
  lines.num(millis, 3);
  lines.add("] ERROR: ");
  lines.add(body);
  lines.add("\n");
  (void)!::write(fd, lines.data, lines.len);
}

void onFatalSignal(int sig, siginfo_t*, void*) {
  Config* cfg = config.load();
  if (cfg && !handling.exchange(true)) {
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    Civil c = civil(ts.tv_sec + cfg->offset);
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
        struct Ctx {
          bool* found;
        } ctx{&found};
        backtrace_pcinfo(
            cfg->symbols, pc,
            [](void* data, uintptr_t, const char* file, int line, const char* fn) -> int {
              if (!fn && !file) return 0;
              *static_cast<Ctx*>(data)->found = true;
              stackText.add("  ");
              stackText.add(fn ? fn : "??");
              stackText.add("\n      ");
              stackText.add(file ? file : "??");
              stackText.add(":");
              stackText.num(line);
              stackText.add("\n");
              return 0;
            },
            [](void*, const char*, int) {}, &ctx);
      }
      if (!found) {
        stackText.add("  ??\n      pc=");
        stackText.hex(reinterpret_cast<uintptr_t>(raw[i]));
        stackText.add("\n");
      }
    }

    // The crash file.
    Buf& name = lines;
    name.len = 0;
    name.add(cfg->dir);
    name.add("/crash-");
    addDate(name, c);
    name.add("-");
    name.num(c.hour, 2);
    name.num(c.minute, 2);
    name.num(c.second, 2);
    name.add(".txt");
    char path[4200];
    std::memcpy(path, name.data, name.len + 1);

    const char* task = CurrentTaskNameText();
    content.len = 0;
    content.add("VXOstrel launcher ");
    content.add(crash::VersionText());
    content.add("\n");
    addDate(content, c);
    content.add("T");
    addTime(content, c);
    if (cfg->offset == 0) {
      content.add("Z");
    } else {
      long off = cfg->offset < 0 ? -cfg->offset : cfg->offset;
      content.add(cfg->offset < 0 ? "-" : "+");
      content.num(off / 3600, 2);
      content.add(":");
      content.num(off % 3600 / 60, 2);
    }
    content.add("\n\nin: ");
    content.add(task);
    content.add("\npanic: ");
    content.add(signalText(sig));
    content.add("\n\n");
    content.add(stackText.data, stackText.len);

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
    content.add("PANIC - an internal error was recovered; please send this log to support in=");
    content.value(task);
    content.add(" panic=");
    content.value(signalText(sig));
    content.add(" tasks=");
    content.num(LiveTasks());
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
  time_t now = ::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  cfg->offset = local.tm_gmtoff;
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
