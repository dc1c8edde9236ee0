// Downloads that go on where they stopped: a kept part is continued with a ranged request
// in the next pass or run, and every answer that cannot continue it (no ranges, another
// range, another file) ends with the right file, never with wrong bytes that passed.
#ifdef __linux__
#include <sys/mount.h>
#endif

#include <algorithm>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "netclient/test_client.h"
#include "support/connect_proxy.h"
#include "updater/reason.h"
#include "updater/test_site.h"
#include "updater/updater.h"

namespace vxo::updater {
namespace {

using namespace std::chrono_literals;
using testing::Files;
using testing::ReadTree;
using testing::ScriptedFile;
using Reply = vxo::testing::HttpsServer::Reply;
using Request = vxo::testing::HttpsServer::Request;

std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::string s(n, '\0');
  for (size_t i = 0; i + 8 <= n; i += 8) {
    uint64_t v = rng();
    std::memcpy(&s[i], &v, 8);
  }
  return s;
}

struct Harness : testing::Installer {
  vxo::testing::TempDir dir;
  std::string root = dir / "client";
  Files files;
  manifest::Version v;

  explicit Harness(size_t bigBytes) {
    engine.timing.passPauseStep = 10ms;
    engine.timing.passPauseCap = 30ms;
    std::filesystem::create_directories(root);
    files = {{"Data/big.pak", randomBytes(bigBytes, 7)}, {"Data/small.pak", "small"}};
    v = site.Publish("1", files);
  }
  RunResult Install(int passes = 3) {
    Options o = testing::InstallOf(root, v);
    o.MaxRetries = passes;
    return engine.Run(Context::Background(), nullptr, o);
  }
  std::string PartPath() const { return testing::KeptPart(root, "Data/big.pak", files.at("Data/big.pak")); }
};

// A server that cuts the first answer at 60% and then honours ranges: the next pass asks
// for the rest only, with the first answer's ETag as If-Range.
TEST(Resume, ACutDownloadIsContinuedInTheNextPass) {
  constexpr size_t kSize = 50'000'000, kCut = kSize * 6 / 10;
  Harness h(kSize);
  ScriptedFile big(h.site, "1", "Data/big.pak", [&](int n, const Request& r) {
    Reply reply = n == 0 ? ScriptedFile::Whole(big.content, "\"v1\"") : ScriptedFile::Rest(r, big.content, "\"v1\"");
    if (n == 0) {
      reply.stallAfterBytes = kCut;
      reply.closeEarly = true;
    }
    return reply;
  });
  const long long before = h.site.server.BodyBytesSent();
  RunResult r = h.Install();
  ASSERT_FALSE(r.Err) << r.Err->Message();
  EXPECT_EQ(ReadTree(h.root), h.files);
  auto seen = big.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].range, "");
  EXPECT_EQ(seen[1].range, "bytes=" + std::to_string(kCut) + "-");
  EXPECT_EQ(seen[1].ifRange, testing::KeepsNotes(h.root) ? "\"v1\"" : "");
  EXPECT_EQ(seen[1].acceptEncoding, "identity") << "a part is asked for in no content coding";
  // The first 60%, then the 40% that was missing (and the small file and the list).
  const long long sent = h.site.server.BodyBytesSent() - before;
  EXPECT_GE(sent, static_cast<long long>(kSize));
  EXPECT_LE(sent, static_cast<long long>(kSize) + 100'000);
  EXPECT_NE(h.site.Log().find("continuing a partial download"), std::string::npos);
}

// The same through an HTTPS proxy: the proxy's "200 Connection established" is not the
// server's answer, so the ranged request is taken up with the 206 that follows it (not
// as a whole file that starts over), and the server's clock is the server's Date.
TEST(Resume, ACutDownloadIsContinuedThroughAProxy) {
  constexpr size_t kSize = 5'000'000, kCut = kSize * 6 / 10;
  Harness h(kSize);
  ScriptedFile big(h.site, "1", "Data/big.pak", [&](int n, const Request& r) {
    Reply reply = n == 0 ? ScriptedFile::Whole(big.content, "\"v1\"") : ScriptedFile::Rest(r, big.content, "\"v1\"");
    if (n == 0) {
      reply.stallAfterBytes = kCut;
      reply.closeEarly = true;
    }
    return reply;
  });
  vxo::testing::ConnectProxy proxy;
  proxy.SetAnswerHeaders({"Date: Sun, 06 Nov 1994 08:49:37 GMT"});
  netclient::testing::ScopedEnv env(
      {{"HTTPS_PROXY", proxy.URL()}, {"https_proxy", ""}, {"NO_PROXY", ""}, {"no_proxy", ""}});
  const long long before = h.site.server.BodyBytesSent();
  RunResult r = h.Install();
  ASSERT_FALSE(r.Err) << r.Err->Message();
  EXPECT_EQ(ReadTree(h.root), h.files);
  EXPECT_GE(proxy.Connects(), 1);
  auto seen = big.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].range, "bytes=" + std::to_string(kCut) + "-");
  const long long sent = h.site.server.BodyBytesSent() - before;
  EXPECT_LE(sent, static_cast<long long>(kSize) + 100'000) << "only the rest is sent again";
  EXPECT_EQ(testing::Count(h.site.Log(), "a download failed"), 1) << "only the cut fails";
  ASSERT_TRUE(h.client->ServerTime());
  EXPECT_GT(*h.client->ServerTime(), 1'600'000'000LL * 1'000'000'000) << "the proxy's Date was taken";
}

// Servers that cannot continue the part: each run ends with the right file, and a part
// whose bytes turned out wrong is not asked to be continued again.
TEST(Resume, AnswersThatCannotContinueStartTheFileOver) {
  constexpr size_t kSize = 2'000'000, kCut = kSize * 6 / 10;
  struct Case {
    const char* name;
    // The answers after the first (which is cut at 60%, with ETag "v1" when `etag`).
    std::function<Reply(int n, const Request&, const std::string& right, const std::string& other)> later;
    bool etag;
    std::vector<std::string> ranges;  // each request's Range header
    const char* logged;
  };
  const std::string from = "bytes=" + std::to_string(kCut) + "-";
  const Case cases[] = {
      {"a server that ignores Range",
       [](int, const Request&, const std::string& right, const std::string&) { return ScriptedFile::Whole(right, "\"v1\""); },
       true, {"", from}, "the server sent the whole file instead of the rest"},
      {"a 206 for another range",
       [](int n, const Request& r, const std::string& right, const std::string&) {
         if (n > 1) return ScriptedFile::Rest(r, right, "\"v1\"");
         Reply reply = ScriptedFile::Whole(right, "\"v1\"");
         reply.status = 206;
         reply.headers.emplace_back("Content-Range", "bytes 0-" + std::to_string(right.size() - 1) + "/" +
                                                         std::to_string(right.size()));
         return reply;
       },
       true, {"", from, ""}, "cannot be continued from this server"},
      // The file changed between attempts, and back: If-Range does not match, the whole
      // changed file fails its check, and the next pass downloads it whole again.
      {"a file changed between attempts (another validator)",
       [](int n, const Request& r, const std::string& right, const std::string& other) {
         return n == 1 ? ScriptedFile::Rest(r, other, "\"v2\"") : ScriptedFile::Rest(r, right, "\"v3\"");
       },
       true, {"", from, ""}, "failed its hash check"},
      // Without a validator the changed rest is taken, and the hash check at the end
      // throws the file away.
      {"a file changed between attempts (no validator)",
       [](int n, const Request& r, const std::string& right, const std::string& other) {
         return n == 1 ? ScriptedFile::Rest(r, other, "") : ScriptedFile::Rest(r, right, "");
       },
       false, {"", from, ""}, "failed its hash check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(kSize);
    const std::string other = randomBytes(kSize, 8);
    ScriptedFile big(h.site, "1", "Data/big.pak", [&](int n, const Request& r) {
      if (n > 0) return c.later(n, r, big.content, other);
      Reply reply = ScriptedFile::Whole(big.content, c.etag ? "\"v1\"" : "");
      reply.stallAfterBytes = kCut;
      reply.closeEarly = true;
      return reply;
    });
    RunResult r = h.Install();
    ASSERT_FALSE(r.Err) << r.Err->Message();
    EXPECT_EQ(ReadTree(h.root), h.files);
    std::vector<std::string> ranges;
    for (const auto& s : big.Requests()) ranges.push_back(s.range);
    EXPECT_EQ(ranges, c.ranges);
    EXPECT_NE(h.site.Log().find(c.logged), std::string::npos);
  }
}

// What an earlier run left beside the file: a part is continued from its end, a longer
// one or one older than a week starts over, wrong bytes are caught at the end, a
// complete one needs no transfer, and the part of another version goes.
TEST(Resume, KeptPartsFromEarlierRuns) {
  constexpr size_t kSize = 1'000'000;
  struct Case {
    const char* name;
    std::function<std::string(const std::string& right)> part;
    bool old;
    std::vector<std::string> ranges;
  };
  const Case cases[] = {
      {"cut short by a crash", [](const std::string& right) { return right.substr(0, 12345); }, false,
       {"bytes=12345-"}},
      {"longer than the file", [](const std::string& right) { return right + "more"; }, false, {""}},
      {"older than a week", [](const std::string& right) { return right.substr(0, 12345); }, true, {""}},
      {"with wrong bytes", [](const std::string&) { return std::string(1000, 'x'); }, false, {"bytes=1000-", ""}},
      {"already complete", [](const std::string& right) { return right; }, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(kSize);
    ScriptedFile big(h.site, "1", "Data/big.pak",
                     [&](int, const Request& r) { return ScriptedFile::Rest(r, big.content, "\"v1\""); });
    const std::string part = h.PartPath();
    vxo::testing::WriteFile(part, c.part(big.content));
    if (c.old) {
      std::filesystem::last_write_time(vxo::testing::U8Path(part),
                                       std::filesystem::file_time_type::clock::now() - 8 * 24h);
    }
    vxo::testing::WriteFile(h.root + "/Data/big.pak.0123456789abcdef0123456789abcdef.part", "of another version");
    RunResult r = h.Install();
    ASSERT_FALSE(r.Err) << r.Err->Message();
    EXPECT_EQ(ReadTree(h.root), h.files) << "parts are left or the file is wrong";
    std::vector<std::string> ranges;
    for (const auto& s : big.Requests()) ranges.push_back(s.range);
    EXPECT_EQ(ranges, c.ranges);
  }
}

// A full disk fails the download clearly and keeps what was written; with room again,
// the next run continues it.
TEST(Resume, AFullDiskFailsClearlyAndTheNextRunContinues) {
#ifndef __linux__
  GTEST_SKIP() << "a test cannot mount a small file system here; the disk-full codes of Windows (39, 112) "
                  "are classified in reason_test";
#else
  constexpr size_t kSize = 6'000'000;
  Harness h(kSize);
  if (::mount("tmpfs", h.root.c_str(), "tmpfs", 0, "size=4m") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
  }
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{h.root};
  ScriptedFile big(h.site, "1", "Data/big.pak",
                   [&](int, const Request& r) { return ScriptedFile::Rest(r, big.content, "\"v1\""); });
  // The free-space check is what normally stops this first; here the disk fills up.
  h.engine.freeSpace = [](const std::string&) -> vxo::Result<uint64_t> { return 1ull << 40; };
  RunResult full = h.Install();
  ASSERT_TRUE(full.Err);
  EXPECT_EQ(full.Reason, Reason::NoSpace) << full.Err->Message();
  EXPECT_FALSE(std::filesystem::exists(h.root + "/Data/big.pak"));
  const std::string part = h.PartPath();
  const std::string held = vxo::testing::ReadFile(part);
  EXPECT_GT(held.size(), 0u);
  EXPECT_TRUE(big.content.starts_with(held)) << "the kept part is not the start of the file";

  ASSERT_EQ(::mount("tmpfs", h.root.c_str(), "tmpfs", MS_REMOUNT, "size=16m"), 0) << std::strerror(errno);
  RunResult r = h.Install();
  ASSERT_FALSE(r.Err) << r.Err->Message();
  EXPECT_EQ(ReadTree(h.root), h.files);
  EXPECT_EQ(big.Requests().back().range, "bytes=" + std::to_string(held.size()) + "-");
#endif
}

}  // namespace
}  // namespace vxo::updater
