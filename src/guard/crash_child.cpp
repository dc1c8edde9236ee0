// A small program whose background task fails, for the crash-capture tests:
//   guard_crash_child throw LOGFILE   an exception escapes the task; prints "alive"
//   guard_crash_child segv LOGFILE    the task writes to a read-only page
//   guard_crash_child abort LOGFILE   the task calls abort()
// LOGFILE "-": no log file (the crash file goes to the fallback folder). Core dumps are
// off, as in the launcher (on Linux: Windows has no such switch for a process).
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "guard/guard.h"
#include "guard/read_only_page.h"
#include "platform/process.h"

namespace {

[[gnu::noinline]] void failingStep(int n) {
  if (n > 0) throw std::runtime_error("index " + std::to_string(n) + " out of range");
}

[[gnu::noinline]] void crashingStep(volatile int* p) { *p = 42; }

[[gnu::noinline]] void abortingStep(int n) {
  if (n > 0) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
#ifndef _WIN32
  (void)vxo::platform::DisableCoreDumps();
#endif
  std::string mode = argv[1];
  const std::string logFile = argv[2];
  auto log = logFile == "-" ? vxo::logging::Logger::Discard() : vxo::logging::Logger::New(logFile, "", false);
  vxo::guard::SetVersion("9.8.7");
  vxo::guard::InstallCrashHandler(log);
  {
    auto task = vxo::guard::Spawn(log, "update", [&] {
      if (mode == "throw") failingStep(7);
      // A read-only page rather than a null pointer: the sanitizers must let it fault.
      if (mode == "segv") {
        crashingStep(static_cast<volatile int*>(vxo::guard::ReadOnlyPage()));
      }
      if (mode == "abort") abortingStep(3);
    });
  }
  std::puts("alive");
  return 0;
}
