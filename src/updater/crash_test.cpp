// Crash consistency: a separate process updating a client folder from version 7 to 8 is
// killed at random moments (SIGKILL on Linux, TerminateProcess on Windows). After every
// kill each client file holds one whole version of its content and the only extra files
// are temporary ".part" files of downloads in progress; a run to the end then brings the
// folder to version 8 exactly.
#include <chrono>
#include <optional>
#include <cstdio>
#include <random>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "support/run.h"
#include "updater/test_site.h"

namespace vxo::updater {
namespace {

using namespace std::chrono_literals;
using testing::Files;
using testing::ReadTree;
using testing::Site;
using testing::WriteTree;

constexpr int kKills = 10;  // runs killed, per kind of source
constexpr int kKillsPerRound = 5;  // kills that pile up before a run to the end

std::chrono::microseconds since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

std::string randomBytes(std::mt19937_64& rng, size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// 16 files of 20-160 KB with distinct random content (so that a mixture of two versions
// or a cut-off file never passes for a whole one), in nested folders. Version 8 changes
// every second file (one keeping its size), drops a whole folder and one file beside
// others, and adds files, two of them in a new folder. (Few files: publishing xz copies
// costs far more per file than per byte.)
std::pair<Files, Files> makeVersions() {
  std::mt19937_64 rng(20240607);
  std::uniform_int_distribution<size_t> size(20 << 10, 160 << 10);
  Files v7, v8;
  std::vector<std::string> paths;
  for (int i = 0; i < 16; ++i) {
    const char* dir = i < 3 ? "" : i < 8 ? "data/" : i < 14 ? "data/maps/" : "legacy/";
    char name[32];
    std::snprintf(name, sizeof name, "f%02d.bin", i);
    paths.push_back(std::string(dir) + name);
    v7[paths.back()] = randomBytes(rng, size(rng));
  }
  v8 = v7;
  for (int i = 1; i < 14; i += 2) v8[paths[i]] = randomBytes(rng, i == 1 ? v7[paths[i]].size() : size(rng));
  for (int i = 14; i < 16; ++i) v8.erase(paths[i]);
  v8.erase("data/f04.bin");
  for (const char* added : {"extra/new/a.bin", "extra/new/b.bin", "data/maps/added.bin"}) {
    v8[added] = randomBytes(rng, size(rng));
  }
  return {v7, v8};
}

// The paths where two trees differ (the contents are too big to print).
std::string differences(const Files& got, const Files& want) {
  std::string out;
  for (const auto& [path, content] : got) {
    if (!want.contains(path)) out += " extra " + path + ";";
    else if (want.at(path) != content) out += " wrong " + path + ";";
  }
  for (const auto& [path, content] : want) {
    if (!got.contains(path)) out += " missing " + path + ";";
  }
  return out;
}

// What a folder held after a kill.
enum class State { Untouched, Between, Finished };

// Fails the test unless every file v7 or v8 lists holds exactly one of its versions
// (files both versions have are never missing) and every other file is a "<name>.<digits>
// .part" or a kept "<name>.<32 hex digits>.part" of a file the update downloads, the kept
// one holding the start of the new version.
State checkWhole(const std::string& root, const Files& v7, const Files& v8, int& parts) {
  static const std::regex kPart(R"((.+)\.([0-9]+|[0-9a-f]{32})\.part)");
  Files tree = ReadTree(root);
  Files whole;
  for (const auto& [path, content] : tree) {
    auto old = v7.find(path), now = v8.find(path);
    if (old != v7.end() || now != v8.end()) {
      bool isOld = old != v7.end() && content == old->second;
      bool isNew = now != v8.end() && content == now->second;
      EXPECT_TRUE(isOld || isNew) << path << " holds neither version (" << content.size() << " bytes)";
      whole[path] = content;
      continue;
    }
    std::smatch m;
    bool downloaded = std::regex_match(path, m, kPart) && v8.contains(m[1].str()) &&
                      (!v7.contains(m[1].str()) || v7.at(m[1].str()) != v8.at(m[1].str()));
    EXPECT_TRUE(downloaded) << "unexpected file " << path;
    if (downloaded && m[2].length() == 32) {
      EXPECT_TRUE(v8.at(m[1].str()).starts_with(content)) << path << " is not the start of the new version";
    }
    ++parts;
  }
  for (const auto& [path, content] : v7) {
    EXPECT_TRUE(!v8.contains(path) || tree.contains(path)) << path << " is in both versions but went missing";
  }
  if (whole == v7 && whole.size() == tree.size()) return State::Untouched;
  if (whole == v8 && whole.size() == tree.size()) return State::Finished;
  return State::Between;
}

class CrashTest : public ::testing::TestWithParam<bool> {
 protected:
  Site site;
  vxo::testing::TempDir work;
  std::string root = work / "client", caFile = work / "ca.pem", output = work / "child.out";
  std::vector<std::string> args;

  void SetUp() override {
    vxo::testing::WriteFile(caFile, site.ca.CertPem());
  }

  void Reset(const Files& v7) {
    std::filesystem::remove_all(vxo::testing::U8Path(root));
    WriteTree(root, v7);
  }

  pid_t Start() {
    const pid_t pid = vxo::testing::StartKillable(args, output);
    EXPECT_GT(pid, 0);
    return pid;
  }

  // Starts the child and waits until it says it is working on the folder; then kills it
  // after `delay`, or without one lets it end. How it ended, and when it started work.
  std::optional<vxo::testing::Ended> RunFor(std::optional<std::chrono::microseconds> delay,
                                            std::chrono::microseconds* working = nullptr) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = Start();
    if (pid <= 0) return std::nullopt;
    std::optional<vxo::testing::Ended> ended;
    while (!ended && vxo::testing::ReadFile(output).find("working") == std::string::npos) {
      ended = vxo::testing::Wait(pid, false);
      std::this_thread::sleep_for(1ms);
    }
    if (working) *working = since(start);
    if (ended) return ended;
    if (delay) {
      std::this_thread::sleep_for(*delay);
      vxo::testing::Kill(pid);  // an ended child is kept until waited for: its pid is not reused
    }
    ended = vxo::testing::Wait(pid);
    EXPECT_TRUE(ended);
    return ended;
  }
};

TEST_P(CrashTest, KilledUpdatesLeaveWholeFilesAndALaterRunRepairs) {
  const bool xz = GetParam();
  auto [v7, v8] = makeVersions();
  manifest::Version p7 = site.Publish("7", v7, xz), p8 = site.Publish("8", v8, xz);
  args = {CRASH_CHILD, root, caFile, publish::Hex(publish::PublicKeyOf(site.seed).value()), p8.URL, p7.URL};
  auto runToEnd = [&](const char* when) {
    auto r = vxo::testing::Run(args);
    EXPECT_EQ(r.exitCode, 0) << when << ": " << r.out << r.err;
    // No failure reason: an empty line (which the C runtime of Windows ends with CR LF).
    EXPECT_TRUE(r.out == "\n" || r.out == "\r\n") << when << ": " << r.out;
    EXPECT_EQ(differences(ReadTree(root), v8), "") << when << ": the folder is not version 8 exactly";
  };

  // One uninterrupted run sets the scale of the kill delays, which count from the moment
  // the child starts on the folder.
  Reset(v7);
  auto start = std::chrono::steady_clock::now();
  std::chrono::microseconds startup{0};
  auto status = RunFor(std::nullopt, &startup);
  auto typical = since(start);
  ASSERT_TRUE(status && !status->killed && status->exitCode == 0) << vxo::testing::ReadFile(output);
  ASSERT_EQ(differences(ReadTree(root), v8), "");

  std::mt19937_64 rng(std::random_device{}());
  // Within the first three quarters of the work: the end of a run (flushing, exiting) has
  // nothing to cut, and kills after the first of a round find less work left.
  std::uniform_int_distribution<int64_t> delay(0, std::max<int64_t>((typical - startup).count() * 3 / 4, 1000));
  const int between = static_cast<int>(State::Between);
  int seen[3] = {}, runs = 0, ended = 0, parts = 0, pending = 0;  // pending: kills since the last reset
  Reset(v7);
  // A few more runs when none was cut in the middle of an update: without one this test
  // would prove nothing.
  while (runs < kKills || (seen[between] == 0 && runs < 2 * kKills)) {
    SCOPED_TRACE("run " + std::to_string(++runs));
    status = RunFor(std::chrono::microseconds(delay(rng)));
    std::string said = vxo::testing::ReadFile(output);
    EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
    State state = checkWhole(root, v7, v8, parts);
    ++seen[static_cast<int>(state)];
    ASSERT_TRUE(status);
    if (!status->killed) {  // it ended before the kill: it must have succeeded
      EXPECT_EQ(status->exitCode, 0) << said;
      EXPECT_EQ(state, State::Finished);
      ++ended;
      Reset(v7);
      pending = 0;
    } else {
      if (++pending == kKillsPerRound) {
        runToEnd("the run after the kills");
        Reset(v7);
        pending = 0;
      }
    }
    if (HasFailure()) return;
  }
  if (pending > 0) runToEnd("the run after the last kills");
  std::printf("%s: %d runs killed at random moments (%d had already ended); untouched %d, part-way %d, "
              "finished %d; %d leftover .part files seen; uninterrupted run %lld ms, %lld ms of them start-up\n",
              xz ? "xz" : "plain", runs, ended, seen[0], seen[between], seen[2], parts,
              static_cast<long long>(typical.count() / 1000), static_cast<long long>(startup.count() / 1000));
  EXPECT_GT(seen[between], 0) << "no run was cut in the middle of the update";
}

// A run killed part-way through a large download: the next run asks for the rest only,
// with the validator the first answer gave.
class KilledDownload : public CrashTest {};

TEST_F(KilledDownload, TheNextRunAsksForTheRestOnly) {
  constexpr size_t kSize = 50'000'000, kCut = kSize * 6 / 10;
  std::string content(kSize, '\0');
  std::mt19937_64 rng(11);
  for (char& c : content) c = static_cast<char>(rng());
  const Files files = {{"Data/big.pak", content}};
  manifest::Version p8 = site.Publish("8", files);
  testing::ScriptedFile big(site, "8", "Data/big.pak", [&](int n, const vxo::testing::HttpsServer::Request& r) {
    auto reply = testing::ScriptedFile::Rest(r, big.content, "\"v1\"");
    if (n == 0) reply.stallAfterBytes = kCut;  // then silence, until the client is gone
    return reply;
  });
  args = {CRASH_CHILD, root, caFile, publish::Hex(publish::PublicKeyOf(site.seed).value()), p8.URL};
  const std::string part = testing::KeptPart(root, "Data/big.pak", content);
  pid_t pid = Start();
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  std::error_code ec;
  auto held = [&] {
    auto size = std::filesystem::file_size(vxo::testing::U8Path(part), ec);
    return ec ? 0 : size;
  };
  while (held() < kCut && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  vxo::testing::Kill(pid);
  ASSERT_TRUE(vxo::testing::Wait(pid));
  ASSERT_EQ(held(), kCut) << vxo::testing::ReadFile(output);
  const long long before = site.server.BodyBytesSent();

  auto r = vxo::testing::Run(args);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(ReadTree(root), files);
  auto seen = big.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].range, "bytes=" + std::to_string(kCut) + "-");
  EXPECT_EQ(seen[1].ifRange, testing::KeepsNotes(root) ? "\"v1\"" : "");
  const long long sent = site.server.BodyBytesSent() - before;  // the rest, and the file list
  EXPECT_GE(sent, static_cast<long long>(kSize - kCut));
  EXPECT_LE(sent, static_cast<long long>(kSize - kCut) + 100'000);
}

// A chunked download killed part-way while it writes the file: the kept part holds only
// checked chunks of the new version, and the next run takes them up, asks only for the
// changed chunks after them and installs the right file.
TEST_F(KilledDownload, AChunkedDownloadIsFinishedByTheNextRun) {
  constexpr size_t kSize = 20 << 20;  // large enough for the local copy to be sampled first
  std::mt19937_64 rng(12);
  const std::string before = randomBytes(rng, kSize);
  std::string now = before;
  for (size_t i = 0; i < 10; ++i) now.replace((i + 1) * kSize / 12, 4096, randomBytes(rng, 4096));
  now.insert(kSize * 55 / 100, randomBytes(rng, 1000));
  site.chunks = true;
  const Files files = {{"Data/big.pak", now}};
  manifest::Version p8 = site.Publish("8", files);
  testing::ScriptedFile big(site, "8", "Data/big.pak", [&](int n, const vxo::testing::HttpsServer::Request& r) {
    auto ranged = testing::ScriptedFile::Ranges(r, big.content);
    if (!ranged) return testing::ScriptedFile::Rest(r, big.content, "\"v1\"");
    if (n == 0) ranged->stallAfterBytes = static_cast<long long>(ranged->body.size() / 2);  // then silence
    return *ranged;
  });
  Reset({{"Data/big.pak", before}});
  args = {CRASH_CHILD, root, caFile, publish::Hex(publish::PublicKeyOf(site.seed).value()), p8.URL};
  const std::string part = testing::KeptPart(root, "Data/big.pak", now);
  pid_t pid = Start();
  ASSERT_GT(pid, 0);
  std::error_code ec;
  auto held = [&] {
    auto size = std::filesystem::file_size(vxo::testing::U8Path(part), ec);
    return ec ? 0 : size;
  };
  // The part grows up to the last whole chunk before the stall, then stays.
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  for (uintmax_t last = 0, steady = 0; steady < 30 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(10ms);
    const uintmax_t n = held();
    steady = n > 0 && n == last ? steady + 1 : 0;
    last = n;
  }
  vxo::testing::Kill(pid);
  ASSERT_TRUE(vxo::testing::Wait(pid));
  const uintmax_t kept = held();
  ASSERT_GT(kept, kSize / 4) << vxo::testing::ReadFile(output);
  ASSERT_LT(kept, kSize);
  EXPECT_TRUE(now.starts_with(vxo::testing::ReadFile(part)));
  const long long start = site.server.BodyBytesSent();

  auto r = vxo::testing::Run(args);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(ReadTree(root), files);
  auto seen = big.Requests();
  ASSERT_EQ(seen.size(), 2u);
  // The second run's ranges all lie past the kept bytes.
  ASSERT_TRUE(seen[1].range.starts_with("bytes=")) << seen[1].range;
  EXPECT_GE(std::stoull(seen[1].range.substr(6)), kept) << seen[1].range;
  EXPECT_LT(site.server.BodyBytesSent() - start, static_cast<long long>(kSize / 10));
}

INSTANTIATE_TEST_SUITE_P(Sources, CrashTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "xz" : "plain"; });

}  // namespace
}  // namespace vxo::updater
