// Crash consistency of the launcher replacing itself: a separate process installing build
// B over the executable path that holds build A is killed at random moments (SIGKILL on
// Linux, TerminateProcess on Windows). After every kill a launcher that starts is left:
// the path holds all of A or all of B, or, for a kill between the two renames of a swap
// that cannot keep the path filled (Windows; Linux without hard links), nothing while
// ".old" holds all of A, which the next install puts back. A ".new" is a part of B's
// download. A run to the end leaves B in place and A as ".old".
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "hashutil/hashutil.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/https_server.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vxo::selfupdate {
namespace {

using namespace std::chrono_literals;
using testing::ReadFile;
using testing::WriteFile;

#ifdef _WIN32
constexpr int kKills = 20;  // each run starts a process under Wine: slower
const std::string kExeName = "vxostrel-launcher.exe";
#else
constexpr int kKills = 40;
const std::string kExeName = "vxostrel-launcher";
#endif

std::chrono::microseconds since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

// What the folder held after a run.
enum class State { Untouched, Downloading, Aside, Installed };
const char* kStateNames[] = {"untouched", "downloading", "aside", "installed"};

class SelfUpdateCrashTest : public ::testing::Test {
 protected:
  testing::TempDir work;
  testing::TestCA ca;
  testing::HttpsServer server{ca.Issue({"127.0.0.1"})};
  std::string folder = work / "client", exe = folder + "/" + kExeName, caFile = work / "ca.pem",
              output = work / "child.out";
  // A: a small build; B: a larger build whose download takes a while. Both start as a
  // program of this system does (this test's own first bytes), then random bytes, so
  // that a cut-off or mixed file never passes for either.
  std::string buildA, buildB;
  std::vector<std::string> args;

  void SetUp() override {
    const std::string header = ReadFile(platform::ExecutablePath().value()).substr(0, 4096);
    ASSERT_EQ(header.size(), 4096u);
    std::mt19937_64 rng(20261216);
    buildA = header + "build A";
    buildB = header;
    buildB.resize(4 << 20);
    for (size_t i = header.size(); i < buildB.size(); ++i) buildB[i] = static_cast<char>(rng());
    hashutil::Hasher hash;
    hash.Write(buildB);
    server.Serve("/builds/B", {.body = buildB, .contentType = "application/octet-stream"});
    WriteFile(caFile, ca.CertPem());
    args = {CRASH_CHILD, exe, caFile, server.URL("/builds/B"), std::to_string(buildB.size()), hash.Sum()};
    ASSERT_TRUE(platform::MkdirAll(folder));
    PutA();
  }

  // A fresh file of build A at the path (a new file: the ".old" name of an earlier
  // install keeps its own).
  void PutA() {
    const std::string tmp = folder + "/a.tmp";
    WriteFile(tmp, buildA);
#ifndef _WIN32
    ::chmod(tmp.c_str(), 0755);
#endif
    ASSERT_TRUE(platform::Rename(tmp, exe));
  }

  // Starts the child and waits until it says it is installing; then kills it after
  // `delay`, or without one lets it end. How it ended; `took` is the time from the start
  // of the install to its end.
  testing::Ended RunFor(std::optional<std::chrono::microseconds> delay, std::chrono::microseconds* took = nullptr) {
    const pid_t pid = testing::StartKillable(args, output);
    EXPECT_GT(pid, 0);
    if (pid <= 0) return {};
    std::optional<testing::Ended> ended;
    while (!ended && ReadFile(output).find("working") == std::string::npos) {
      ended = testing::Wait(pid, false);
      std::this_thread::sleep_for(1ms);
    }
    const auto working = std::chrono::steady_clock::now();
    if (ended) return *ended;
    if (delay) {
      std::this_thread::sleep_for(*delay);
      testing::Kill(pid);  // an ended child is kept until waited for: its pid is not reused
    }
    ended = testing::Wait(pid);
    EXPECT_TRUE(ended);
    if (took) *took = since(working);
    return ended.value_or(testing::Ended{});
  }

  // Fails the test unless a launcher is left: a whole build at the path, or nothing
  // there and all of A as ".old"; the only other files are an ".old" A and a ".new"
  // start of B.
  State Check() {
    const bool atPath = platform::Exists(exe);
    const std::string now = atPath ? ReadFile(exe) : "";
    const bool isA = now == buildA, isB = now == buildB;
    if (atPath) {
      EXPECT_TRUE(isA || isB) << "the path holds neither build (" << now.size() << " bytes)";
#ifndef _WIN32
      struct stat st {};
      EXPECT_TRUE(::stat(exe.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0100))
          << "mode " << std::oct << st.st_mode;
#endif
    }
    bool downloading = false, aside = false;
    for (const auto& [name, content] : testing::ReadTree(folder)) {
      const std::string path = folder + "/" + name;
      if (path == exe) continue;
      if (path == exe + ".old") {
        aside = !atPath;
        // Beside A itself a part of its copy may lie (Windows, where the name is replaced
        // in one step): what the next install deletes first.
        const bool partCopy = isA && buildA.compare(0, content.size(), content) == 0;
        EXPECT_TRUE(content == buildA || partCopy) << ".old is not build A (" << content.size() << " bytes)";
      } else if (path == exe + ".new") {
        EXPECT_TRUE(content.size() <= buildB.size() && buildB.compare(0, content.size(), content) == 0)
            << ".new is not the start of build B (" << content.size() << " bytes)";
        downloading = isA;
      } else {
        ADD_FAILURE() << "unexpected file " << path;
      }
    }
    if (!atPath) {
      EXPECT_TRUE(aside) << "the path is empty and no build A is beside it";
    }
    return isB ? State::Installed : aside ? State::Aside : downloading ? State::Downloading : State::Untouched;
  }

  // After a run to the end: B in place, A beside it as ".old", nothing else.
  void ExpectFinished(const testing::Ended& ended, const char* when) {
    const std::string said = ReadFile(output);
    EXPECT_TRUE(!ended.killed && ended.exitCode == 0) << when << ": " << said;
    EXPECT_NE(said.find(exe + ".old"), std::string::npos) << when << ": " << said;
    EXPECT_TRUE(ReadFile(exe) == buildB) << when << ": the path does not hold build B";
    EXPECT_TRUE(ReadFile(exe + ".old") == buildA) << when << ": .old does not hold build A";
    EXPECT_FALSE(platform::Exists(exe + ".new")) << when;
  }
};

TEST_F(SelfUpdateCrashTest, AKilledInstallLeavesALauncher) {
  // One uninterrupted run sets the scale of the kill delays, which count from the moment
  // the child starts the install.
  std::chrono::microseconds typical{0};
  testing::Ended ended = RunFor(std::nullopt, &typical);
  ExpectFinished(ended, "the first run");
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
  int seen[4] = {}, runs = 0, finished = 0;
  // More runs when none was cut in the middle of the download: without one this test
  // would prove little.
  while (runs < kKills || (seen[static_cast<int>(State::Downloading)] == 0 && runs < 2 * kKills)) {
    SCOPED_TRACE("run " + std::to_string(++runs));
    ended = RunFor(std::chrono::microseconds(pick(runs)));
    const std::string said = ReadFile(output);
    EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
    if (!ended.killed) {  // it ended before the kill: it must have succeeded
      ExpectFinished(ended, "a run that ended before its kill");
      ++finished;
    }
    const State state = Check();
    ++seen[static_cast<int>(state)];
    if (HasFailure()) return;
    if (state == State::Aside) {  // the next install puts A back and goes on
      ExpectFinished(RunFor(std::nullopt), "the run after a kill between the renames");
      if (HasFailure()) return;
    }
    if (state == State::Installed || state == State::Aside) PutA();
  }
  // The leftovers of the kills do not stop a later install.
  ended = RunFor(std::nullopt);
  ExpectFinished(ended, "the run after the kills");
  std::printf("%d runs killed at random moments (%d had already ended): %s %d, %s %d, %s %d, %s %d; uninterrupted "
              "install %lld ms\n",
              runs, finished, kStateNames[0], seen[0], kStateNames[1], seen[1], kStateNames[2], seen[2],
              kStateNames[3], seen[3], static_cast<long long>(typical.count() / 1000));
  EXPECT_GT(seen[static_cast<int>(State::Downloading)], 0) << "no run was cut in the middle of the download";
}

}  // namespace
}  // namespace vxo::selfupdate
