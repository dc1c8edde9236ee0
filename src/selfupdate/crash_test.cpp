// Crash consistency of the launcher replacing itself: a separate process installing build
// B over the executable path that holds build A is killed with SIGKILL at random moments.
// After every kill the path holds all of A or all of B, executable; a ".old" beside it is
// A and a ".new" is a part of B's download. A run to the end leaves B in place and A as
// ".old".
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "hashutil/hashutil.h"
#include "support/https_server.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace vxo::selfupdate {
namespace {

using namespace std::chrono_literals;
using testing::ReadFile;
using testing::WriteFile;

constexpr int kKills = 40;

std::chrono::microseconds since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

// What the folder held after a run.
enum class State { Untouched, Downloading, Installed };
const char* kStateNames[] = {"untouched", "downloading", "installed"};

class SelfUpdateCrashTest : public ::testing::Test {
 protected:
  testing::TempDir work;
  testing::TestCA ca;
  testing::HttpsServer server{ca.Issue({"127.0.0.1"})};
  std::string folder = work / "client", exe = folder + "/vxostrel-launcher", caFile = work / "ca.pem",
              output = work / "child.out";
  // A: a small script; B: a larger build whose download takes a while. Random bytes, so
  // that a cut-off or mixed file never passes for either.
  std::string buildA = "#!/bin/sh\necho build A\n", buildB;
  std::vector<std::string> args;

  void SetUp() override {
    std::mt19937_64 rng(20261216);
    buildB = "#!/bin/sh\necho build B\nexit 0\n";
    buildB.resize(4 << 20);
    for (size_t i = 32; i < buildB.size(); ++i) buildB[i] = static_cast<char>(rng());
    hashutil::Hasher hash;
    hash.Write(buildB);
    server.Serve("/builds/B", {.body = buildB, .contentType = "application/octet-stream"});
    WriteFile(caFile, ca.CertPem());
    args = {CRASH_CHILD, exe, caFile, server.URL("/builds/B"), std::to_string(buildB.size()), hash.Sum()};
    std::filesystem::create_directories(folder);
    PutA();
  }

  // A fresh file of build A at the path (a new inode: the ".old" name of an earlier
  // install keeps its own).
  void PutA() {
    const std::string tmp = folder + "/a.tmp";
    WriteFile(tmp, buildA);
    ::chmod(tmp.c_str(), 0755);
    std::filesystem::rename(tmp, exe);
  }

  pid_t Start() {
    const pid_t pid = vxo::testing::StartKillable(args, output);
    EXPECT_GT(pid, 0);
    return pid;
  }

  // Starts the child and waits until it says it is installing; then kills it after
  // `delay`, or without one lets it end. Its wait status; `took` is the time from the
  // start of the install to its end.
  int RunFor(std::optional<std::chrono::microseconds> delay, std::chrono::microseconds* took = nullptr) {
    pid_t pid = Start();
    if (pid <= 0) return -1;  // never kill(-1)
    int status = 0;
    bool reaped = false;
    while (!reaped && ReadFile(output).find("working") == std::string::npos) {
      reaped = ::waitpid(pid, &status, WNOHANG) == pid;
      std::this_thread::sleep_for(1ms);
    }
    const auto working = std::chrono::steady_clock::now();
    if (reaped) return status;
    if (delay) {
      std::this_thread::sleep_for(*delay);
      ::kill(pid, SIGKILL);  // an ended child stays a zombie until waited for: its pid is not reused
    }
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    if (took) *took = since(working);
    return status;
  }

  // Fails the test unless the path holds a whole executable build and the only other
  // files are an ".old" A and a ".new" start of B.
  State Check() {
    struct stat st {};
    if (::stat(exe.c_str(), &st) != 0) {
      ADD_FAILURE() << "the executable's path is missing";
      return State::Untouched;
    }
    EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & 0100)) << "mode " << std::oct << st.st_mode;
    const std::string now = ReadFile(exe);
    const bool isA = now == buildA, isB = now == buildB;
    EXPECT_TRUE(isA || isB) << "the path holds neither build (" << now.size() << " bytes)";
    bool downloading = false;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      const std::string path = e.path().string();
      if (path == exe) continue;
      const std::string content = ReadFile(path);
      if (path == exe + ".old") {
        EXPECT_TRUE(content == buildA) << ".old is not build A (" << content.size() << " bytes)";
      } else if (path == exe + ".new") {
        EXPECT_TRUE(content.size() <= buildB.size() && buildB.compare(0, content.size(), content) == 0)
            << ".new is not the start of build B (" << content.size() << " bytes)";
        downloading = isA;
      } else {
        ADD_FAILURE() << "unexpected file " << path;
      }
    }
    return isB ? State::Installed : downloading ? State::Downloading : State::Untouched;
  }

  // After a run to the end: B in place, A beside it as ".old", nothing else.
  void ExpectFinished(int status, const char* when) {
    const std::string said = ReadFile(output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << when << ": " << said;
    EXPECT_NE(said.find(exe + ".old\n"), std::string::npos) << when << ": " << said;
    EXPECT_TRUE(ReadFile(exe) == buildB) << when << ": the path does not hold build B";
    EXPECT_TRUE(ReadFile(exe + ".old") == buildA) << when << ": .old does not hold build A";
    EXPECT_FALSE(std::filesystem::exists(exe + ".new")) << when;
  }
};

TEST_F(SelfUpdateCrashTest, AKilledInstallLeavesAWholeExecutableAtThePath) {
  // One uninterrupted run sets the scale of the kill delays, which count from the moment
  // the child starts the install.
  std::chrono::microseconds typical{0};
  int status = RunFor(std::nullopt, &typical);
  ExpectFinished(status, "the first run");
  ASSERT_FALSE(HasFailure());
  PutA();

  std::mt19937_64 rng(std::random_device{}());
  const int64_t scale = std::max<int64_t>(typical.count(), 1000);
  // Mostly anywhere in the install and a little past it (some runs finish); every eighth
  // run at once, and every eighth in the last tenth.
  auto pick = [&](int run) -> int64_t {
    if (run % 8 == 0) return 0;
    if (run % 8 == 7) return std::uniform_int_distribution<int64_t>(scale * 9 / 10, scale)(rng);
    return std::uniform_int_distribution<int64_t>(0, scale * 6 / 5)(rng);
  };
  int seen[3] = {}, runs = 0, ended = 0;
  // More runs when none was cut in the middle of the download: without one this test
  // would prove little.
  while (runs < kKills || (seen[static_cast<int>(State::Downloading)] == 0 && runs < 2 * kKills)) {
    SCOPED_TRACE("run " + std::to_string(++runs));
    status = RunFor(std::chrono::microseconds(pick(runs)));
    const std::string said = ReadFile(output);
    EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
    if (!WIFSIGNALED(status)) {  // it ended before the kill: it must have succeeded
      ExpectFinished(status, "a run that ended before its kill");
      ++ended;
    } else {
      EXPECT_EQ(WTERMSIG(status), SIGKILL) << said;
    }
    const State state = Check();
    ++seen[static_cast<int>(state)];
    if (HasFailure()) return;
    if (state == State::Installed) PutA();
  }
  // The leftovers of the kills do not stop a later install.
  status = RunFor(std::nullopt);
  ExpectFinished(status, "the run after the kills");
  std::printf("%d runs killed at random moments (%d had already ended): %s %d, %s %d, %s %d; uninterrupted install "
              "%lld ms\n",
              runs, ended, kStateNames[0], seen[0], kStateNames[1], seen[1], kStateNames[2], seen[2],
              static_cast<long long>(typical.count() / 1000));
  EXPECT_GT(seen[static_cast<int>(State::Downloading)], 0) << "no run was cut in the middle of the download";
}

}  // namespace
}  // namespace vxo::selfupdate
