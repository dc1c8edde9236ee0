// Fatal failures on Windows: an exception that nothing handles (an access violation, an
// illegal instruction, a division by zero ...) reaches the process's unhandled-exception
// filter; abort() and std::terminate raise the C runtime's SIGABRT. Both write the crash
// file and the log records with fixed buffers and a few plain system calls, then the
// process ends: with the exception's code, or as abort() ends it (exit code 3). This is
// the one place outside src/platform that creates folders and writes files itself: the
// failing task may hold the heap's lock, and the platform layer's operations allocate
// (error values, strings).
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>

#include "base/filepath.h"
#include "guard/crash_text.h"
#include "guard/guard.h"
#include "guard/stack.h"
#include "guard/task_slots.h"
#include "guard/win/module_symbols.h"
#include "guard/win/unwind.h"
#include "platform/local_time.h"

namespace vxo::guard {
namespace {

using crash::Buf;
using crash::Civil;

struct Config {
  logging::Logger log;
  char dir[4096];  // UTF-8, as the log shows it
  long offset;     // seconds east of UTC when the handler was installed
  const win::ModuleSymbols* symbols;
};
std::atomic<Config*> config{nullptr};
std::atomic<bool> handling{false};
Buf stackText, content, lines;
wchar_t widePath[4200];

const char* exceptionText(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "exception 0xc0000005: access violation";
    case EXCEPTION_IN_PAGE_ERROR: return "exception 0xc0000006: in-page error";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "exception 0xc000001d: illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "exception 0xc0000096: privileged instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "exception 0xc0000094: integer division by zero";
    case EXCEPTION_INT_OVERFLOW: return "exception 0xc0000095: integer overflow";
    case EXCEPTION_STACK_OVERFLOW: return "exception 0xc00000fd: stack overflow";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "exception 0xc000008c: array bounds exceeded";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "exception 0xc000008e: floating-point division by zero";
    case EXCEPTION_FLT_INVALID_OPERATION: return "exception 0xc0000090: floating-point invalid operation";
    case 0x20474343: return "exception 0x20474343: a C++ exception that nothing caught";
    default: return "exception: fatal failure";
  }
}

// UTF-8 to UTF-16 into `out` (NUL-terminated); false when it does not fit.
bool toWide(const char* text, wchar_t* out, int capacity) {
  return ::MultiByteToWideChar(CP_UTF8, 0, text, -1, out, capacity) > 0;
}

// Creates `dir` with every missing folder above it (a fresh profile may have no
// folder for the launcher yet). An existing folder is fine; any other failure shows
// when the file is created.
void makeFolders(const char* dir) {
  static wchar_t path[4200];
  if (!toWide(dir, path, 4200)) return;
  const size_t n = ::wcslen(path);
  for (size_t i = 1; i <= n; ++i) {
    if (i < n && path[i] != L'/' && path[i] != L'\\') continue;
    const wchar_t end = path[i];
    path[i] = L'\0';
    ::CreateDirectoryW(path, nullptr);
    path[i] = end;
  }
}

void logLine(HANDLE log, const Civil& c, long millis, const char* body) {
  if (log == INVALID_HANDLE_VALUE) return;
  lines.len = 0;
  crash::AddLogLine(lines, c, millis, body);
  DWORD written = 0;
  ::WriteFile(log, lines.data, static_cast<DWORD>(lines.len), &written, nullptr);
}

// The crash file and the log records of a fatal failure in the calling task. `pcs`
// holds its frames, innermost first; the first is the failing instruction itself when
// `firstExact`, else every one is a return address.
void record(const Config& cfg, const char* panic, const uintptr_t* pcs, int n, bool firstExact) {
  FILETIME ft;
  ::GetSystemTimeAsFileTime(&ft);
  const uint64_t ticks = (uint64_t{ft.dwHighDateTime} << 32 | ft.dwLowDateTime) - 116444736000000000ull;  // since 1970
  const Civil c = crash::ToCivil(static_cast<long>(ticks / 10000000) + cfg.offset);
  const long millis = static_cast<long>(ticks / 10000 % 1000);

  stackText.len = 0;
  for (int i = 0; i < n; ++i) {
    const uintptr_t at = pcs[i] - (i == 0 && firstExact ? 0 : 1);  // a return address points after its call
    if (cfg.symbols && cfg.symbols->Contains(at)) {
      const uint32_t offset = cfg.symbols->Offset(at);
      crash::AddModuleFrame(stackText, cfg.symbols->FunctionAt(offset), cfg.symbols->FileName(), offset);
    } else {
      crash::AddUnknownFrame(stackText, pcs[i]);
    }
  }

  lines.len = 0;
  crash::AddFilePath(lines, cfg.dir, c);
  char path[4200];
  std::memcpy(path, lines.data, lines.len + 1);

  const char* task = CurrentTaskNameText();
  content.len = 0;
  crash::AddFileText(content, c, cfg.offset, task, panic, stackText);

  makeFolders(cfg.dir);
  bool written = false;
  if (toWide(path, widePath, 4200)) {
    HANDLE file = ::CreateFileW(widePath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD done = 0;
      written = ::WriteFile(file, content.data, static_cast<DWORD>(content.len), &done, nullptr) && done == content.len;
      ::CloseHandle(file);
    }
  }

  const int fd = cfg.log.FileDescriptor();
  HANDLE log = fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
  content.len = 0;
  crash::AddPanicRecord(content, task, panic, LiveTasks());
  logLine(log, c, millis, content.data);
  content.len = 0;
  content.add(stackText.data, stackText.len > 0 ? stackText.len - 1 : 0);
  logLine(log, c, millis, content.data);
  if (written) {
    content.len = 0;
    content.add("crash details were also written to a separate file path=");
    content.value(path);
    logLine(log, c, millis, content.data);
  }
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  Config* cfg = config.load();
  if (cfg && !handling.exchange(true)) {
    static uintptr_t pcs[kMaxFrames];
    const int n = win::WalkStack(*info->ContextRecord, pcs, kMaxFrames);
    record(*cfg, exceptionText(code), pcs, n, true);
  }
  // End the process with the exception's code, as the system would.
  ::TerminateProcess(::GetCurrentProcess(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}

void onAbort(int sig) {
  Config* cfg = config.load();
  if (cfg && !handling.exchange(true)) {
    CONTEXT ctx;
    ::RtlCaptureContext(&ctx);
    static uintptr_t pcs[kMaxFrames];
    const int n = win::WalkStack(ctx, pcs, kMaxFrames);
    record(*cfg, "signal SIGABRT: abort", pcs + 1, n - 1, false);  // frame 0: this handler
  }
  // End the process as abort() does.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

void InstallCrashHandler(const logging::Logger& log) {
  auto* cfg = new Config{log, {}, 0, &win::ModuleSymbols::Main()};  // kept for the life of the process
  std::string dir = filepath::Dir(log.Path().empty() ? logging::FallbackPath() : log.Path());
  std::strncpy(cfg->dir, dir.c_str(), sizeof cfg->dir - 1);
  cfg->offset = platform::LocalTime(std::time(nullptr)).offset;
  // The task's name is thread-local, made on a thread's first use: this thread's now, a
  // task's when it registers, not inside the handler.
  (void)CurrentTaskNameText();
  Config* old = config.exchange(cfg);
  (void)old;  // a handler may still be reading it: never freed

  static std::once_flag once;
  std::call_once(once, [] {
    ::SetUnhandledExceptionFilter(onUnhandledException);
    std::signal(SIGABRT, onAbort);
  });
}

}  // namespace vxo::guard
