// The download phase: sources in order, passes with pauses, verification and the move
// into place.

#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "support/held_file.h"
#include "updater/test_site.h"
#include "updater/download.h"
#include "updater/updater.h"

namespace vxo::updater {
namespace {

using namespace std::chrono_literals;
using testing::Files;
using testing::ReadTree;
using testing::WriteTree;

// Status lines come from the phase's ticker thread and its download workers, while a test may poll
// Saw from another thread during the run, so both sides take the lock.
class Statuses : public Reporter {
 public:
  void Progress(double) override {}
  void Status(const std::string& s) override {
    std::lock_guard lock(mu);
    all.push_back(s);
  }
  // Searches the whole history, not just the latest line, so a retry notice shown only during a
  // short pause is still found after the run.
  bool Saw(const std::string& part) {
    std::lock_guard lock(mu);
    for (const auto& s : all) {
      if (s.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::mutex mu;
  std::vector<std::string> all;
};

struct Harness : testing::Installer {
  vxo::testing::TempDir root;
  NopReporter nop;

  Harness() {
    engine.timing.passPauseStep = 10ms;
    engine.timing.passPauseCap = 30ms;
    engine.timing.speedTick = 5ms;
    engine.timing.statusTick = 5ms;
  }
  RunResult Install(const manifest::Version& v, int retries = 3, const Context& ctx = Context::Background(),
                 Reporter* r = nullptr) {
    Options o = testing::InstallOf(root.path(), v);
    o.MaxRetries = retries;
    return engine.Run(ctx, r, o);
  }
};

// 70003 and 5 bytes; the tests below expect these sizes in log lines and error messages.
const Files kFiles = {{"System/VX.exe", std::string(70000, 'x') + "end"}, {"Data/a.pak", "alpha"}};

TEST(Download, XZFirstAndThePlainCopyWhenTheFirstSourceFails) {
  Harness h;
  auto v = h.site.Publish("1", kFiles, true);
  // Removed after publishing, so the version still lists the source. The plain copy is next in the
  // same pass, hence a single warning and a single request for it.
  std::filesystem::remove(h.site.Published("1", "Data/a.pak") + ".xz");  // the first source answers 404
  RunResult r = h.Install(v);
  ASSERT_FALSE(r.Err) << r.Err->Message();
  EXPECT_EQ(ReadTree(h.root.path()), kFiles);
  std::string log = h.site.Log();
  EXPECT_EQ(testing::Count(log, "WARN: a download failed path=Data/a.pak"), 1);
  EXPECT_EQ(testing::Count(log, "downloaded a file path=System/VX.exe bytes=70003 compressed=true"), 1);
  EXPECT_EQ(testing::Count(log, "downloaded a file path=Data/a.pak bytes=5 compressed=false"), 1);
  EXPECT_EQ(h.site.server.Hits("/pub/1/files/Data/a.pak"), 1);
}

TEST(Download, ACorruptSourceIsRetriedInPassesThenReported) {
  Harness h;
  auto v = h.site.Publish("1", kFiles);
  // Equal length gets it past the size check, so only the hash can reject it. The rejected part is
  // removed, which makes each of the three passes fetch the file again.
  vxo::testing::WriteFile(h.site.Published("1", "Data/a.pak"), "alphX");  // same size, wrong bytes
  Statuses statuses;
  RunResult r = h.Install(v, 3, Context::Background(), &statuses);
  ASSERT_TRUE(r.Err);
  EXPECT_EQ(r.Err->Message(),
            "downloading Data/a.pak failed after 3 attempts: Data/a.pak: the downloaded file failed its hash check");
  EXPECT_EQ(r.Reason, Reason::Corrupted);
  EXPECT_EQ(r.Message, "Failed to check files!");
  EXPECT_EQ(h.site.server.Hits("/pub/1/files/Data/a.pak"), 3);
  EXPECT_EQ(testing::Count(h.site.Log(), "WARN: a download failed path=Data/a.pak"), 3);
  // Seen only in the pause after pass 2: the first pause is zero, and the last pass has none.
  EXPECT_TRUE(statuses.Saw("Retrying failed downloads: 1"));
  EXPECT_FALSE(std::filesystem::exists(h.root / "Data/a.pak"));
  for (const auto& [path, content] : ReadTree(h.root.path())) EXPECT_FALSE(path.ends_with(".part")) << path;
}

TEST(Download, WrongSizesAreCorrupt) {
  {
    // More bytes than published can never become the file: one attempt, no other source.
    Harness h;
    auto v = h.site.Publish("1", kFiles, true);
    Files longer = {{"System/VX.exe", std::string(90000, 'y')}, {"Data/a.pak", "alphabet"}};
    h.site.Publish("tmp", longer, true);
    vxo::testing::WriteFile(h.site.Published("1", "Data/a.pak") + ".xz",
                            vxo::testing::ReadFile(h.site.Published("tmp", "Data/a.pak") + ".xz"));
    RunResult r = h.Install(v, 3);
    ASSERT_TRUE(r.Err);
    EXPECT_EQ(r.Reason, Reason::Corrupted);
    EXPECT_EQ(r.Err->Message(), "downloading Data/a.pak: Data/a.pak: got 8 bytes, expected 5");
    EXPECT_EQ(h.site.server.Hits("/pub/1/files/Data/a.pak.xz"), 1);
    EXPECT_EQ(h.site.server.Hits("/pub/1/files/Data/a.pak"), 0);
    EXPECT_EQ(testing::Count(h.site.Log(), "this failure will not be retried"), 1);
  }
  {
    // A shorter copy may be a cut transfer: retried in passes.
    Harness h;
    auto v = h.site.Publish("1", kFiles);
    vxo::testing::WriteFile(h.site.Published("1", "Data/a.pak"), "alp");
    RunResult r = h.Install(v, 2);
    ASSERT_TRUE(r.Err);
    EXPECT_EQ(r.Reason, Reason::Corrupted);
    EXPECT_EQ(r.Err->Message(), "downloading Data/a.pak failed after 2 attempts: Data/a.pak: got 3 bytes, expected 5");
  }
}

TEST(Download, StalePartsGoAndReadOnlyTargetsAreReplaced) {
  Harness h;
  auto v = h.site.Publish("1", kFiles);
  vxo::testing::WriteFile(h.root / "Data/a.pak", "older");
  // Mode 0444 on Linux; on Windows the read-only attribute.
  std::filesystem::permissions(vxo::testing::U8Path(h.root / "Data/a.pak"), std::filesystem::perms::owner_read |
                                   std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  vxo::testing::WriteFile(h.root / "Data/a.pak.123456.part", "left by a crash");
  vxo::testing::WriteFile(h.root / "Data/a.pakx.1.part", "not ours");
  RunResult r = h.Install(v);
  ASSERT_FALSE(r.Err) << r.Err->Message();
  Files want = kFiles;
  want["Data/a.pakx.1.part"] = "not ours";
  EXPECT_EQ(ReadTree(h.root.path()), want);
}

// A client file the running game holds open without sharing. Windows refuses to replace
// it: the move into place waits through its schedule (about one second), then the file
// fails at once, "locked" with the hint to close the game, no other pass is tried, the old
// file stays (the verified download kept for the next run); let go during the wait, the
// install goes on and says it waited. Linux has no sharing modes: the held file is replaced at once.
TEST(Download, AFileHeldOpenWithoutSharingIsLockedAndWaitedFor) {
  const std::string old = "the game's copy";  // another size: needs downloading without being read
  {
    Harness h;
    auto v = h.site.Publish("1", kFiles);
    vxo::testing::WriteFile(h.root / "Data/a.pak", old);
    vxo::testing::HeldFile held(h.root / "Data/a.pak");
    ASSERT_TRUE(held.Held());
    RunResult r = h.Install(v);
    held.Release();
    if (vxo::testing::HeldFile::kBlocksReplacing) {
      ASSERT_TRUE(r.Err);
      EXPECT_EQ(r.Reason, Reason::Locked) << r.Err->Message();
      EXPECT_EQ(Hint(r.Reason), "close-game");
      EXPECT_EQ(vxo::testing::Count(h.site.Log(), "a download failed"), 1) << h.site.Log();
      EXPECT_EQ(vxo::testing::Count(h.site.Log(), "this failure will not be retried"), 1);
      // The old file stays; the verified download is kept beside it under its kept name,
      // for the next run to move into place once the game is closed.
      const std::string kept = testing::KeptPart(h.root.path(), "Data/a.pak", "alpha");
      Files tree = ReadTree(h.root.path());
      tree.erase("System/VX.exe");  // downloaded, or not yet when the failure stopped the phase
      EXPECT_EQ(tree, (Files{{"Data/a.pak", old}, {kept.substr(h.root.path().size() + 1), "alpha"}}));
      RunResult again = h.Install(v);
      ASSERT_FALSE(again.Err) << again.Err->Message();
      EXPECT_EQ(ReadTree(h.root.path()), kFiles);
    } else {
      ASSERT_FALSE(r.Err) << r.Err->Message();
      EXPECT_EQ(ReadTree(h.root.path()), kFiles);
    }
  }
  {
    Harness h;
    auto v = h.site.Publish("1", kFiles);
    vxo::testing::WriteFile(h.root / "Data/a.pak", old);
    vxo::testing::HeldFile held(h.root / "Data/a.pak");
    ASSERT_TRUE(held.Held());
    std::jthread release([&] {
      std::this_thread::sleep_for(200ms);  // within the schedule's 1070 ms
      held.Release();
    });
    RunResult r = h.Install(v);
    ASSERT_FALSE(r.Err) << r.Err->Message();
    EXPECT_EQ(ReadTree(h.root.path()), kFiles);
    const bool waited =
        h.site.Log().find("another program was holding this file open; the install waited for it path=Data/a.pak") !=
        std::string::npos;
    EXPECT_EQ(waited, vxo::testing::HeldFile::kBlocksReplacing) << h.site.Log();
  }
}

TEST(Download, CancellingDuringAPauseEndsAtOnce) {
  Harness h;
  auto v = h.site.Publish("1", kFiles);
  h.site.server.Serve("/pub/1/files/Data/a.pak", {.status = 503});
  // Pass 1 is still followed by no pause (60 s times 0); the 60 s wait comes after pass 2.
  h.engine.timing.passPauseStep = 60s;
  h.engine.timing.passPauseCap = 60s;
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  Statuses statuses;
  std::thread canceller([&, cancel = cancel] {
    // Gives up after about 10 s and cancels anyway, so a missing notice cannot leave the run
    // waiting out the full pause.
    for (int i = 0; i < 2000 && !statuses.Saw("Retrying failed downloads: 1"); ++i) std::this_thread::sleep_for(5ms);
    cancel();
  });
  RunResult r = h.Install(v, 3, ctx, &statuses);
  // Joined before the assertions, since an early return with the thread still joinable would
  // terminate the program.
  canceller.join();
  ASSERT_TRUE(r.Err);
  EXPECT_TRUE(r.Cancelled()) << r.Err->Message();
  EXPECT_EQ(r.Message, "The download was cancelled.");
  EXPECT_EQ(h.site.server.Hits("/pub/1/files/Data/a.pak"), 2);  // passes 1 and 2, then the pause
}

// A source answering 503 or 429 with Retry-After is waited out before the next pass
// (spread upward), also after the first pass, which otherwise has no pause; one whose
// Retry-After cannot be read gets the usual pause (none after the first pass).
TEST(Download, ABusySourceIsWaitedOutBeforeTheNextPass) {
  Harness h;
  auto v = h.site.Publish("1", kFiles);
  std::mutex mu;
  std::vector<std::chrono::milliseconds> waited;
  h.site.tune = [&](netclient::Settings& s) {
    s.retryRandom = [] { return 0.5; };
    s.retryWait = [&](const Context&, std::chrono::milliseconds d) -> std::optional<Error> {
      std::lock_guard lock(mu);
      waited.push_back(d);
      return std::nullopt;
    };
  };
  auto client = h.site.Client();
  Engine engine{*client, h.site.log, &h.texts};
  engine.timing = h.engine.timing;
  const auto& files = kFiles;
  h.site.server.Script("/pub/1/files/Data/a.pak", {{.status = 503, .headers = {{"Retry-After", "5"}}},
                                                    {.body = files.at("Data/a.pak"), .contentType = ""}});
  h.site.server.Script("/pub/1/files/System/VX.exe", {{.status = 429, .headers = {{"Retry-After", "later"}}},
                                                       {.body = files.at("System/VX.exe"), .contentType = ""}});
  Options o = testing::InstallOf(h.root.path(), v);
  o.MaxRetries = 3;
  RunResult r = engine.Run(Context::Background(), nullptr, o);
  ASSERT_FALSE(r.Err) << r.Err->Message();
  EXPECT_EQ(ReadTree(h.root.path()), kFiles);
  EXPECT_EQ(waited, std::vector<std::chrono::milliseconds>{5500ms});
  EXPECT_EQ(h.site.server.Hits("/pub/1/files/Data/a.pak"), 2);
  EXPECT_EQ(h.site.server.Hits("/pub/1/files/System/VX.exe"), 2);
}

// Cancelling during a minute's Retry-After wait ends the file at once.
TEST(Download, CancellingDuringARetryAfterWaitEndsAtOnce) {
  Harness h;
  auto v = h.site.Publish("1", kFiles);
  h.site.server.Serve("/pub/1/files/Data/a.pak", {.status = 503, .headers = {{"Retry-After", "60"}}});
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  Statuses statuses;
  std::thread canceller([&, cancel = cancel] {
    for (int i = 0; i < 2000 && !statuses.Saw("Retrying failed downloads: 1"); ++i) std::this_thread::sleep_for(5ms);
    cancel();
  });
  auto start = std::chrono::steady_clock::now();
  RunResult r = h.Install(v, 3, ctx, &statuses);
  auto took = std::chrono::steady_clock::now() - start;
  canceller.join();
  ASSERT_TRUE(r.Err);
  EXPECT_TRUE(r.Cancelled()) << r.Err->Message();
  EXPECT_LT(took, 30s);
  EXPECT_EQ(h.site.server.Hits("/pub/1/files/Data/a.pak"), 1);  // the first pass, then the wait
}

TEST(Download, StatusLine) {
  Harness h;
  Options o;
  o.Language = "en";
  RunContext run{*h.client, h.site.log, &h.texts, h.engine.timing, h.engine.freeSpace, *h.engine.flusher, o, h.nop};
  struct Case {
    int done, retrying;
    std::string figures, text, counts;
  };
  const Case cases[] = {
      {12, 1, "1.20 GB of 3.40 GB · 12.5 MB/s",
       "Downloading files... (12 / 40 completed) · 1.20 GB of 3.40 GB · 12.5 MB/s · Retrying failed downloads: 1",
       "Downloading files... (12 / 40 completed) Retrying failed downloads: 1"},
      {12, 0, "1.20 GB of 3.40 GB", "Downloading files... (12 / 40 completed) · 1.20 GB of 3.40 GB",
       "Downloading files... (12 / 40 completed)"},
      // No figures (an engine without texts): the counts and the retries as they were.
      {0, 2, "", "Downloading files... (0 / 40 completed) Retrying failed downloads: 2",
       "Downloading files... (0 / 40 completed) Retrying failed downloads: 2"},
  };
  for (const Case& c : cases) {
    StatusLine line = downloadStatus(run, c.done, 40, c.retrying, c.figures);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.counts, c.counts);
  }
}

}  // namespace
}  // namespace vxo::updater
