#include "guard/guard.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "base/filepath.h"
#include "guard/clock_text.h"
#include "guard/crash_state.h"
#include "guard/crash_text.h"
#include "platform/native_path.h"
#include "support/run.h"
#include "support/temp_dir.h"

// Where the two systems differ, both behaviours are stated here:
// - Linux names each frame's function and source line (gcc's libbacktrace reads the
//   debugging data); Windows names the function from the executable's symbols and the
//   module and offset ("guard_crash_child.exe+0x1a2b"), which addr2line turns into a
//   line on the same executable.
// - A fatal fault ends the process with its signal on Linux, with the exception's code
//   on Windows; abort() ends it with SIGABRT, or with exit code 3.
// - The fallback folder is $XDG_CACHE_HOME/VXOstrel on Linux, which a test points at a
//   folder of its own; on Windows it is the local application-data folder of the shell,
//   which it cannot: there the test removes what it wrote.

namespace vxo::guard {
namespace {

using testing::ReadFile;
using testing::TempDir;

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// Sets a variable of this process's environment; an empty value removes it.
void setEnv(const std::string& name, const std::string& value) {
#ifdef _WIN32
  _putenv((name + "=" + value).c_str());
#else
  if (value.empty()) {
    unsetenv(name.c_str());
  } else {
    setenv(name.c_str(), value.c_str(), 1);
  }
#endif
}

void resetZone() {
#ifdef _WIN32
  _tzset();
#else
  tzset();
#endif
}

// Kept out of line so that it has a stack frame of its own, whose name the log and the crash file
// must contain.
[[gnu::noinline]] void parseTheManifestAndFail() { throw std::out_of_range("entry 3 of 2"); }

std::vector<std::string> crashFiles(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(platform::FsPath(dir), ec)) {
    std::string name = platform::PathText(e.path().filename());
    if (std::regex_match(name, std::regex(R"(crash-\d{4}-\d\d-\d\d-\d{6}\.txt)"))) out.push_back(dir + "/" + name);
  }
  return out;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// The fallback folder for one test: on Linux a temporary folder of its own (through
// $XDG_CACHE_HOME); on Windows the user's, where the crash files that the test made are
// removed again and "startup-error.txt" is put back as it was.
class FallbackFolder {
 public:
  FallbackFolder() {
    if (const char* v = getenv("XDG_CACHE_HOME")) saved_ = v;
    if (!kWindows) setEnv("XDG_CACHE_HOME", home_.path());
    folder_ = filepath::Dir(logging::FallbackPath());
    for (const auto& f : crashFiles(folder_)) before_.insert(f);
    startupError_ = ReadFile(folder_ + "/startup-error.txt");
  }
  ~FallbackFolder() {
    if (kWindows) {
      for (const auto& f : NewCrashFiles()) std::filesystem::remove(platform::FsPath(f));
      if (!startupError_.empty()) testing::WriteFile(folder_ + "/startup-error.txt", startupError_);
    }
    setEnv("XDG_CACHE_HOME", saved_);
  }
  const std::string& Folder() const { return folder_; }
  // The crash files that were not there when the test began.
  std::vector<std::string> NewCrashFiles() const {
    auto files = crashFiles(folder_);
    std::erase_if(files, [&](const std::string& f) { return before_.contains(f); });
    return files;
  }

 private:
  TempDir home_;
  std::string saved_, folder_, startupError_;
  std::set<std::string> before_;
};

TEST(Guard, AFailingTaskIsReportedOnceAndTheProcessGoesOn) {
  TempDir dir;
  auto log = logging::Logger::New(dir / "System/updater.log", "", false);
  SetVersion("4.0.4");
  int hookCalls = 0;
  std::string hookSite, hookValue;
  SetReportHook([&](std::string_view where, std::string_view value) {
    ++hookCalls;
    hookSite = where;
    hookValue = value;
  });
  { auto task = Spawn(log, "update", [] { parseTheManifestAndFail(); }); }
  SetReportHook(nullptr);

  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(hookSite, "update");
  EXPECT_EQ(hookValue, "entry 3 of 2");

  std::string text = ReadFile(log.Path());
  EXPECT_EQ(count(text, "ERROR: PANIC - an internal error was recovered; please send this log to support in=update "
                        "panic=\"entry 3 of 2\" tasks="),
            1)
      << text;
  EXPECT_EQ(count(text, "parseTheManifestAndFail"), 1) << text;  // the stack record names the thrower
  EXPECT_NE(text.find(kWindows ? "guard_test.exe+0x" : "guard_test.cpp:"), std::string::npos) << text;

  auto files = crashFiles(dir / "System");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(count(text, "ERROR: crash details were also written to a separate file path=" + files[0]), 1) << text;
  std::string crash = ReadFile(files[0]);
  EXPECT_TRUE(std::regex_search(crash, std::regex(R"(^VXOstrel launcher 4\.0\.4\n\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)\n\nin: update\npanic: entry 3 of 2\n\n  )")))
      << crash;
  EXPECT_NE(crash.find("parseTheManifestAndFail"), std::string::npos);
}

TEST(Guard, WithoutALogFileTheCrashFileGoesToTheFallbackFolder) {
  FallbackFolder home;
  EXPECT_FALSE(Recover(logging::Logger::Discard(), "fingerprint", [] { throw 42; }));
  EXPECT_TRUE(Recover(logging::Logger::Discard(), "fingerprint", [] {}));
  auto files = home.NewCrashFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(ReadFile(files[0]).find("in: fingerprint\npanic: unknown exception\n"), std::string::npos);
}

TEST(Guard, StartupErrorFile) {
  FallbackFolder home;
  SetVersion("unknown");
  std::string path = StartupErrorFile(Error("config: argument \"x\" must start with --"));
  ASSERT_EQ(path, home.Folder() + "/startup-error.txt");
  EXPECT_TRUE(std::regex_match(ReadFile(path),
                               std::regex("VXOstrel launcher unknown\n\\d{4}-.*\n\nThe launcher could not start:\n"
                                          "config: argument \"x\" must start with --\n")))
      << ReadFile(path);

  if (kWindows) return;  // the known folder cannot be pointed at a file
  TempDir blocked;
  testing::WriteFile(blocked / "file", "x");
  setEnv("XDG_CACHE_HOME", blocked / "file");
  EXPECT_EQ(StartupErrorFile(Error("x")), "");
}

TEST(Guard, OnceSet) {
  OnceSet seen;
  EXPECT_TRUE(seen.First("x"));
  EXPECT_FALSE(seen.First("x"));
  EXPECT_FALSE(seen.First("x"));
  EXPECT_TRUE(seen.First("y"));
}

TEST(Guard, TimeTexts) {
  std::string savedTz = getenv("TZ") ? getenv("TZ") : "";
  setEnv("TZ", "UTC");
  resetZone();
  EXPECT_EQ(RFC3339(1790341011), "2026-09-25T12:56:51Z");
  EXPECT_EQ(CrashFileName(1790341011), "crash-2026-09-25-125651.txt");
  setEnv("TZ", "EST5");
  resetZone();
  EXPECT_EQ(RFC3339(1790341011), "2026-09-25T07:56:51-05:00");
  setEnv("TZ", savedTz);
  resetZone();
}

// The fatal-signal handler's texts, built without allocation: the same forms as the
// texts of a failure caught in a task (RFC3339, CrashFileName, the log's quoting).
TEST(Guard, FatalFailureTexts) {
  crash::SetVersion("9.8.7");
  const long offset = -(5 * 3600 + 30 * 60);
  const crash::Civil c = crash::ToCivil(1790341011 + offset);
  auto stack = std::make_unique<crash::Buf>();
  crash::AddFrame(*stack, "vxo::step()", "src/a.cpp", 12);
  crash::AddFrame(*stack, nullptr, nullptr, 0);
  crash::AddUnknownFrame(*stack, 0xdead);
  crash::AddModuleFrame(*stack, "_ZN3vxo4stepEv", "vxostrel-launcher.exe", 0x1a2b);
  crash::AddModuleFrame(*stack, nullptr, "vxostrel-launcher.exe", 0);
  auto b = std::make_unique<crash::Buf>();
  crash::AddFileText(*b, c, offset, "update", "signal SIGSEGV: segmentation violation", *stack);
  EXPECT_EQ(std::string(b->data),
            "VXOstrel launcher 9.8.7\n2026-09-25T07:26:51-05:30\n\nin: update\npanic: signal SIGSEGV: segmentation "
            "violation\n\n  vxo::step()\n      src/a.cpp:12\n  ??\n      ??:0\n  ??\n      pc=0xdead\n"
            "  _ZN3vxo4stepEv\n      vxostrel-launcher.exe+0x1a2b\n  ??\n      vxostrel-launcher.exe+0x0\n");
  b->len = 0;
  crash::AddFileText(*b, crash::ToCivil(1790341011), 0, "main", "x", crash::Buf{});
  EXPECT_NE(std::string(b->data).find("\n2026-09-25T12:56:51Z\n"), std::string::npos);
  b->len = 0;
  crash::AddFilePath(*b, "/var/log", crash::ToCivil(-1));
  EXPECT_EQ(std::string(b->data), "/var/log/crash-1969-12-31-235959.txt");
  b->len = 0;
  crash::AddPanicRecord(*b, "task \"one\"", "signal SIGABRT: abort", 3);
  EXPECT_EQ(std::string(b->data),
            "PANIC - an internal error was recovered; please send this log to support in=\"task \\\"one\\\"\" "
            "panic=\"signal SIGABRT: abort\" tasks=3");
  crash::SetVersion("unknown");
}

// Runs the crash child with these variables set (an empty value removes one).
testing::RunResult runChild(const std::string& mode, const std::string& logFile,
                            std::map<std::string, std::string> env = {}) {
  // Let the launcher's own handler take the signal, not the sanitizer's.
  env.emplace("ASAN_OPTIONS", "handle_segv=0:handle_abort=0:detect_leaks=0");
  testing::RunResult r = testing::Run({CRASH_CHILD, mode, logFile}, env);
  std::erase(r.out, '\r');  // standard output is text on Windows
  return r;
}

TEST(Guard, ProgramWithAFailingBackgroundTaskKeepsRunning) {
  TempDir dir;
  auto r = runChild("throw", dir / "System/updater.log");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "alive\n");
  auto files = crashFiles(dir / "System");
  ASSERT_EQ(files.size(), 1u);
  std::string crash = ReadFile(files[0]);
  EXPECT_NE(crash.find("VXOstrel launcher 9.8.7\n"), std::string::npos);
  EXPECT_NE(crash.find("in: update\npanic: index 7 out of range\n"), std::string::npos);
  EXPECT_NE(crash.find("failingStep"), std::string::npos) << crash;
  EXPECT_NE(crash.find(kWindows ? "guard_crash_child.exe+0x" : "crash_child.cpp:"), std::string::npos) << crash;
}

// A fault or an abort in a task: the crash file names the task, the failure and the
// function, the log has the three records, and the process ends as the system ends it.
TEST(Guard, FatalFailureWritesTheCrashFileAndRecordsThenEndsTheProcess) {
  struct Case {
    std::string mode, panic, function;
    int signal, exitCode;  // how it ends: Linux, Windows
  } cases[] = {
      {"segv", kWindows ? "exception 0xc0000005: access violation" : "signal SIGSEGV: segmentation violation",
       "crashingStep", SIGSEGV, static_cast<int>(0xC0000005u)},
      {"abort", "signal SIGABRT: abort", "abortingStep", SIGABRT, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TempDir dir;
    auto r = runChild(c.mode, dir / "System/updater.log");
    if (kWindows) {
      EXPECT_EQ(r.exitCode, c.exitCode);
    } else {
      EXPECT_EQ(r.signal, c.signal) << r.exitCode;
    }
    EXPECT_EQ(r.out, "");

    auto files = crashFiles(dir / "System");
    ASSERT_EQ(files.size(), 1u);
    std::string crash = ReadFile(files[0]);
    EXPECT_NE(crash.find("in: update\npanic: " + c.panic + "\n"), std::string::npos) << crash;
    EXPECT_NE(crash.find(c.function), std::string::npos) << crash;
    if (kWindows) {
      EXPECT_NE(crash.find("guard_crash_child.exe+0x"), std::string::npos) << crash;
    }

    std::string log = ReadFile(dir / "System/updater.log");
    EXPECT_NE(log.find("ERROR: PANIC - an internal error was recovered; please send this log to support in=update "
                       "panic=\"" + c.panic + "\" tasks=1\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("ERROR: crash details were also written to a separate file path=" + files[0]),
              std::string::npos)
        << log;
  }
}

// A fresh profile has no cache folder: a crash before any log exists still leaves its
// file in the fallback folder, every missing level of it made.
TEST(Guard, FatalSignalOnAFreshProfileMakesTheWholeCrashFolder) {
  if (kWindows) GTEST_SKIP() << "the fallback folder is the shell's known folder, which a test cannot move";
  TempDir fresh;
  struct Case {
    std::map<std::string, std::string> env;
    std::string folder;
  } cases[] = {
      {{{"HOME", fresh / "home"}, {"XDG_CACHE_HOME", ""}}, fresh / "home/.cache/VXOstrel"},
      {{{"HOME", fresh / "home"}, {"XDG_CACHE_HOME", fresh / "xdg/cache"}}, fresh / "xdg/cache/VXOstrel"},
  };
  std::filesystem::create_directory(platform::FsPath(fresh / "home"));  // empty, as for a new user
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    auto r = runChild("segv", "-", c.env);
    EXPECT_EQ(r.signal, SIGSEGV) << r.exitCode;
    auto files = crashFiles(c.folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(ReadFile(files[0]).find("in: update\npanic: signal SIGSEGV: segmentation violation\n"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace vxo::guard
