#include "guard/guard.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>

#include <gtest/gtest.h>

#include "guard/clock_text.h"
#include "guard/crash_state.h"
#include "guard/crash_text.h"
#include "support/temp_dir.h"

namespace vxo::guard {
namespace {

using testing::ReadFile;
using testing::TempDir;

[[gnu::noinline]] void parseTheManifestAndFail() { throw std::out_of_range("entry 3 of 2"); }

std::vector<std::string> crashFiles(const std::string& dir) {
  std::vector<std::string> out;
  if (!std::filesystem::exists(dir)) return out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (std::regex_match(name, std::regex(R"(crash-\d{4}-\d\d-\d\d-\d{6}\.txt)"))) out.push_back(e.path().string());
  }
  return out;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Points the per-user cache folder at a temporary folder for one test.
class FallbackHome {
 public:
  FallbackHome() {
    if (const char* v = getenv("XDG_CACHE_HOME")) saved_ = v;
    setenv("XDG_CACHE_HOME", dir.path().c_str(), 1);
  }
  ~FallbackHome() {
    if (saved_.empty()) {
      unsetenv("XDG_CACHE_HOME");
    } else {
      setenv("XDG_CACHE_HOME", saved_.c_str(), 1);
    }
  }
  TempDir dir;

 private:
  std::string saved_;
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
  EXPECT_NE(text.find("guard_test.cpp:"), std::string::npos);

  auto files = crashFiles(dir / "System");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(count(text, "ERROR: crash details were also written to a separate file path=" + files[0]), 1) << text;
  std::string crash = ReadFile(files[0]);
  EXPECT_TRUE(std::regex_search(crash, std::regex(R"(^VXOstrel launcher 4\.0\.4\n\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)\n\nin: update\npanic: entry 3 of 2\n\n  )")))
      << crash;
  EXPECT_NE(crash.find("parseTheManifestAndFail"), std::string::npos);
}

TEST(Guard, WithoutALogFileTheCrashFileGoesToTheFallbackFolder) {
  FallbackHome home;
  EXPECT_FALSE(Recover(logging::Logger::Discard(), "fingerprint", [] { throw 42; }));
  EXPECT_TRUE(Recover(logging::Logger::Discard(), "fingerprint", [] {}));
  auto files = crashFiles(home.dir / "VXOstrel");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(ReadFile(files[0]).find("in: fingerprint\npanic: unknown exception\n"), std::string::npos);
}

TEST(Guard, StartupErrorFile) {
  FallbackHome home;
  SetVersion("unknown");
  std::string path = StartupErrorFile(Error("config: argument \"x\" must start with --"));
  ASSERT_EQ(path, home.dir / "VXOstrel/startup-error.txt");
  EXPECT_TRUE(std::regex_match(ReadFile(path),
                               std::regex("VXOstrel launcher unknown\n\\d{4}-.*\n\nThe launcher could not start:\n"
                                          "config: argument \"x\" must start with --\n")))
      << ReadFile(path);

  testing::WriteFile(home.dir / "blocked", "x");
  setenv("XDG_CACHE_HOME", (home.dir / "blocked").c_str(), 1);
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
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(RFC3339(1790341011), "2026-09-25T12:56:51Z");
  EXPECT_EQ(CrashFileName(1790341011), "crash-2026-09-25-125651.txt");
  setenv("TZ", "EST5", 1);
  tzset();
  EXPECT_EQ(RFC3339(1790341011), "2026-09-25T07:56:51-05:00");
  if (savedTz.empty()) {
    unsetenv("TZ");
  } else {
    setenv("TZ", savedTz.c_str(), 1);
  }
  tzset();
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
  auto b = std::make_unique<crash::Buf>();
  crash::AddFileText(*b, c, offset, "update", "signal SIGSEGV: segmentation violation", *stack);
  EXPECT_EQ(std::string(b->data),
            "VXOstrel launcher 9.8.7\n2026-09-25T07:26:51-05:30\n\nin: update\npanic: signal SIGSEGV: segmentation "
            "violation\n\n  vxo::step()\n      src/a.cpp:12\n  ??\n      ??:0\n  ??\n      pc=0xdead\n");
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

// Runs the crash child with these variables set (an empty value removes one); returns its
// exit status and what it printed.
std::pair<int, std::string> runChild(const std::string& mode, const std::string& logFile,
                                     const std::map<std::string, std::string>& env = {}) {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    // Let the launcher's own handler take the signal, not the sanitizer's.
    setenv("ASAN_OPTIONS", "handle_segv=0:handle_abort=0:detect_leaks=0", 1);
    for (const auto& [k, v] : env) {
      if (v.empty()) {
        unsetenv(k.c_str());
      } else {
        setenv(k.c_str(), v.c_str(), 1);
      }
    }
    execl(CRASH_CHILD, CRASH_CHILD, mode.c_str(), logFile.c_str(), nullptr);
    _exit(127);
  }
  close(out[1]);
  std::string printed;
  char buf[256];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) printed.append(buf, n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {status, printed};
}

TEST(Guard, ProgramWithAFailingBackgroundTaskKeepsRunning) {
  TempDir dir;
  auto [status, printed] = runChild("throw", dir / "System/updater.log");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(printed, "alive\n");
  auto files = crashFiles(dir / "System");
  ASSERT_EQ(files.size(), 1u);
  std::string crash = ReadFile(files[0]);
  EXPECT_NE(crash.find("VXOstrel launcher 9.8.7\n"), std::string::npos);
  EXPECT_NE(crash.find("in: update\npanic: index 7 out of range\n"), std::string::npos);
  EXPECT_NE(crash.find("failingStep"), std::string::npos) << crash;
}

TEST(Guard, FatalSignalWritesTheCrashFileAndRecordsThenEndsTheProcess) {
  TempDir dir;
  auto [status, printed] = runChild("segv", dir / "System/updater.log");
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_EQ(printed, "");

  auto files = crashFiles(dir / "System");
  ASSERT_EQ(files.size(), 1u);
  std::string crash = ReadFile(files[0]);
  EXPECT_NE(crash.find("in: update\npanic: signal SIGSEGV: segmentation violation\n"), std::string::npos) << crash;
  EXPECT_NE(crash.find("crashingStep"), std::string::npos) << crash;

  std::string log = ReadFile(dir / "System/updater.log");
  EXPECT_NE(log.find("ERROR: PANIC - an internal error was recovered; please send this log to support in=update "
                     "panic=\"signal SIGSEGV: segmentation violation\" tasks=1\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("ERROR: crash details were also written to a separate file path=" + files[0]), std::string::npos);
}

// A fresh profile has no cache folder: a crash before any log exists still leaves its
// file in the fallback folder, every missing level of it made.
TEST(Guard, FatalSignalOnAFreshProfileMakesTheWholeCrashFolder) {
  TempDir fresh;
  struct Case {
    std::map<std::string, std::string> env;
    std::string folder;
  } cases[] = {
      {{{"HOME", fresh / "home"}, {"XDG_CACHE_HOME", ""}}, fresh / "home/.cache/VXOstrel"},
      {{{"HOME", fresh / "home"}, {"XDG_CACHE_HOME", fresh / "xdg/cache"}}, fresh / "xdg/cache/VXOstrel"},
  };
  std::filesystem::create_directory(fresh / "home");  // empty, as for a new user
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    auto [status, printed] = runChild("segv", "-", c.env);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    auto files = crashFiles(c.folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(ReadFile(files[0]).find("in: update\npanic: signal SIGSEGV: segmentation violation\n"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace vxo::guard
