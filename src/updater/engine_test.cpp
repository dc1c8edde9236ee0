// Whole runs against a published site in temporary client folders.

#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/temp_file.h"
#include "updater/test_site.h"
#include "updater/download.h"
#include "updater/run_context.h"
#include "updater/updater.h"

namespace vxo::updater {
namespace {

using namespace std::chrono_literals;
using testing::Files;
using testing::ReadTree;
using testing::Site;
using testing::WriteTree;

// Collects what a run reports (from several tasks at once).
class Recorder : public Reporter {
 public:
  void Progress(double f) override {
    // Reports arrive from several threads during a run, so the vectors grow under the mutex; the
    // tests read them without it, which relies on Run having returned first.
    std::lock_guard lock(mu);
    progress.push_back(f);
  }
  void Status(const std::string& s) override {
    std::lock_guard lock(mu);
    statuses.push_back(s);
    // The callback runs while `mu` is held, and std::mutex is not recursive: a callback that
    // called Status or Progress on the same recorder would deadlock.
    if (onStatus) onStatus(s);
  }
  // Optional hook, skipped while empty. Assign it before the run starts, because the assignment
  // itself takes no lock.
  std::function<void(const std::string&)> onStatus;
  std::mutex mu;
  std::vector<double> progress;
  std::vector<std::string> statuses;
};

// Ten files, 5038 bytes in all. Data/old holds nothing but b.pak and c.pak, so deleting both
// empties the folder, and empty.dat covers a file of zero bytes.
const Files kV7 = {{"System/VX.exe", "game 7"},
                   {"System/Option.ini", "opts"},
                   {"Data/a.pak", std::string(5000, 'a')},
                   {"Data/old/b.pak", "old b"},
                   {"Data/old/c.pak", "old c"},
                   {"Data/d.pak", "d 7"},
                   {"Data/e.pak", "e 7"},
                   {"Data/f.pak", "f 7"},
                   {"Data/same.pak", "unchanged"},
                   {"empty.dat", ""}};
// Derives version 8 from kV7: three files go, four change and one is new, which leaves 10 - 3 + 1
// = 8. The changed files keep their length ("d 7" and "d 8" are both 3 bytes), so a comparison by
// size alone would miss them.
Files kV8Files() {
  Files f = kV7;
  f.erase("Data/old/b.pak");
  f.erase("Data/old/c.pak");
  f.erase("System/Option.ini");
  f["System/VX.exe"] = "game 8";
  f["Data/d.pak"] = "d 8";
  f["Data/e.pak"] = "e 8";
  f["Data/f.pak"] = "f 8";
  f["Data/new/g.pak"] = "new g";
  return f;
}

// The member order matters: the client is made from the site, and the engine from the client and
// the site's log, so each must be declared after what it uses.
struct Harness {
  Site site;
  std::unique_ptr<netclient::Client> client = site.Client();
  // With no texts the engine reports message keys, which is why the tests here expect strings such
  // as "result.upToDate" instead of English sentences.
  Engine engine{*client, site.log, nullptr};
  vxo::testing::TempDir root;
  // Starts without versions. Tests fill in Versions before they call Opts, because Opts assigns
  // the entry to the options as it stands at that moment.
  manifest::Entry entry{"en", true, "", {}};
  NopReporter nop;

  // Shortens the pauses between passes and the ticks to milliseconds, so that retries and status
  // updates do not slow the tests.
  Harness() {
    engine.timing.passPauseStep = 10ms;
    engine.timing.passPauseCap = 30ms;
    engine.timing.speedTick = 10ms;
    engine.timing.statusTick = 10ms;
  }
  // Leaving `current` empty stands for a client with no recorded version, which makes the run plan
  // a full check.
  Options Opts(const manifest::Version& target, std::string current = "") {
    Options o;
    o.Root = root.path();
    o.Entry = entry;
    o.Target = target;
    o.CurrentVersion = std::move(current);
    o.MaxRetries = 3;
    return o;
  }  // One step's view of a run with these options (which must outlive it).
  // The initializers go by position, so they must follow the order of RunContext's fields. Tests
  // that swap engine.freeSpace call Step again afterwards, so the new function is the one the step
  // gets.
  RunContext Step(const Options& o) { return {*client, site.log, nullptr, engine.timing, engine.freeSpace, *engine.flusher, o, nop}; }

};

TEST(Run, FreshInstallWithoutAnInstalledVersion) {
  Harness h;
  auto v7 = h.site.Publish("7", kV7);
  h.entry.Versions = {v7};
  Recorder rec;
  RunResult r = h.engine.Run(Context::Background(), &rec, h.Opts(v7));
  ASSERT_FALSE(r.Err) << r.Err->Message();
  EXPECT_EQ(r.Message, "result.versionUpdated");
  EXPECT_TRUE(r.VersionChanged);
  EXPECT_EQ(r.Version, "7");
  EXPECT_EQ(r.Checked, 10);
  EXPECT_EQ(r.Downloaded, 10);
  // The sizes of the files in kV7, 5038 in total. The last term is empty.dat: it adds no bytes but
  // still counts as one of the ten downloads.
  EXPECT_EQ(r.BytesDownloaded, 5000 + 6 + 4 + 5 + 5 + 3 + 3 + 3 + 9 + 0);
  ASSERT_TRUE(r.Published);
  EXPECT_EQ(r.Published->Files.size(), 10u);
  EXPECT_EQ(ReadTree(h.root.path()), kV7);  // exactly the published files, no leftovers
  EXPECT_EQ(rec.progress.back(), 1.0);
  EXPECT_EQ(rec.statuses.front(), "fetch.filesList");
  EXPECT_EQ(rec.statuses.back(), "result.versionUpdated");
  EXPECT_EQ(testing::Count(h.site.Log(), "planning a full check version=7 files=10 reason=\"no installed version is recorded\""),
            1);

  // Nothing to download on a second full check of the same version.
  Options again = h.Opts(v7, "7");
  // Without this flag a run whose installed version equals the target ends before it inspects
  // anything, and Checked would be 0 instead of 10.
  again.FullCheck = true;
  RunResult second = h.engine.Run(Context::Background(), nullptr, again);
  ASSERT_FALSE(second.Err);
  EXPECT_EQ(second.Downloaded, 0);
  EXPECT_EQ(second.Checked, 10);
  EXPECT_EQ(second.Message, "result.upToDate");
}

TEST(Run, InstalledVersionEqualsTheTarget) {
  Harness h;
  auto v7 = h.site.Publish("7", kV7);
  h.entry.Versions = {v7};
  Recorder rec;
  RunResult r = h.engine.Run(Context::Background(), &rec, h.Opts(v7, "7"));
  ASSERT_FALSE(r.Err);
  EXPECT_EQ(r.Message, "result.upToDate");
  // The counts cannot be negative, so a sum of 0 means that each of the three is 0.
  EXPECT_EQ(r.Checked + r.Downloaded + r.Deleted, 0);
  EXPECT_FALSE(r.VersionChanged);
  EXPECT_EQ(rec.progress.back(), 1.0);
  // The folder was empty from the start, so the recorded version was taken at its word: no file
  // was found missing and none was fetched.
  EXPECT_TRUE(ReadTree(h.root.path()).empty());  // nothing inspected or fetched
}

TEST(Run, FullCheckRepairsTwoFiles) {
  Harness h;
  auto v7 = h.site.Publish("7", kV7);
  h.entry.Versions = {v7};
  WriteTree(h.root.path(), kV7);
  WriteTree(h.root.path(), {{"Data/d.pak", "d 9"}});  // one changed byte, same size
  std::filesystem::remove(h.root / "Data/e.pak");
  Options o = h.Opts(v7, "7");
  o.FullCheck = true;
  RunResult r = h.engine.Run(Context::Background(), nullptr, o);
  ASSERT_FALSE(r.Err) << r.Err->Message();
  EXPECT_EQ(r.Downloaded, 2);
  // Files were repaired but the version stayed the same, so the message is neither
  // "result.upToDate" (nothing needed doing) nor "result.versionUpdated".
  EXPECT_EQ(r.Message, "result.finished");
  EXPECT_FALSE(r.VersionChanged);
  EXPECT_EQ(ReadTree(h.root.path()), kV7);
}

TEST(Run, IncrementalUpdateDeletesAndDownloadsOnlyWhatChanged) {
  Harness h;
  auto v7 = h.site.Publish("7", kV7, false, "");
  auto v8 = h.site.Publish("8", kV8Files());
  h.entry.Versions = {v7, v8};
  WriteTree(h.root.path(), kV7);
  std::filesystem::remove(h.root / "Data/same.pak");  // unchanged between 7 and 8: trusted, not checked
  RunResult r = h.engine.Run(Context::Background(), nullptr, h.Opts(v8, "7"));
  ASSERT_FALSE(r.Err) << r.Err->Message();
  EXPECT_EQ(r.Deleted, 3);
  // The four changed files (VX.exe, d.pak, e.pak, f.pak) plus the new g.pak. The three deletions
  // are counted separately.
  EXPECT_EQ(r.Checked, 5);
  EXPECT_EQ(r.Downloaded, 5);
  EXPECT_EQ(r.Message, "result.versionUpdated");
  EXPECT_TRUE(r.VersionChanged);
  Files want = kV8Files();
  // same.pak is identical in both lists, so the update never looks at it and the copy removed
  // above stays missing.
  want.erase("Data/same.pak");
  EXPECT_EQ(ReadTree(h.root.path()), want);
  EXPECT_FALSE(std::filesystem::exists(h.root / "Data/old"));  // emptied folders go
  EXPECT_TRUE(std::filesystem::exists(h.root.path()));         // the client folder stays
  EXPECT_EQ(testing::Count(h.site.Log(), "planning an incremental update from=7 to=8 toCheck=5 toDelete=3"), 1);
}

// Counts what a run flushes (and flushes it): the temporary file of each download, and
// each folder by its path in the tree.
class CountingFlusher : public Flusher {
 public:
  vxo::Result<void> File(platform::TempFile& file) override {
    {
      // The lock covers just the counter and is released before the real flush, so download
      // workers do not wait for one another's disk writes. Counting first also means that a flush
      // that fails is still counted.
      std::lock_guard lock(mu);
      ++files;
    }
    return Flusher::File(file);
  }
  vxo::Result<void> Folder(const platform::Folder& folder) override {
    {
      std::lock_guard lock(mu);
      // Keeps the order of the calls as well as the paths; the test compares the whole sequence.
      folders.push_back(folder.Path());
    }
    return Flusher::Folder(folder);
  }
  std::mutex mu;
  int files = 0;
  std::vector<std::string> folders;
};

// A run flushes what it wrote and nothing else: no flush at all for a check that wrote
// nothing, each downloaded file once, and each folder whose entries changed once,
// however many files it gained or lost.
TEST(Run, FlushesOnlyWhatItWrote) {
  using Folders = std::vector<std::string>;
  Harness h;
  auto flushes = std::make_shared<CountingFlusher>();
  // The test keeps its own shared pointer to the flusher, so it can read and reset the counts
  // between runs.
  h.engine.flusher = flushes;
  auto v7 = h.site.Publish("7", kV7, false, "");
  Files lessFiles = kV7;  // System keeps a file; Data/old is left empty and goes
  lessFiles.erase("System/Option.ini");
  lessFiles.erase("Data/old/b.pak");
  lessFiles.erase("Data/old/c.pak");
  auto v7b = h.site.Publish("7b", lessFiles);
  h.entry.Versions = {v7, v7b};

  // A fresh install into a client folder that does not exist yet: the folder above it
  // gains it, and is flushed as well (last, from its own tree: ".").
  Options install = h.Opts(v7);
  install.Root = h.root / "client";
  RunResult fresh = h.engine.Run(Context::Background(), nullptr, install);
  ASSERT_FALSE(fresh.Err) << fresh.Err->Message();
  EXPECT_EQ(flushes->files, 10);
  // The first "." is the client folder itself, which gained Data, System and empty.dat. Data
  // gained several files but appears once.
  EXPECT_EQ(flushes->folders, (Folders{".", "Data", "Data/old", "System", "."}));

  struct Case {
    const char* name;
    manifest::Version target;
    std::string current;
    bool fullCheck;
    int downloaded, deleted, files;
    Folders folders;
  };
  // The cases run in order on the same client folder, so the first must leave it intact for the
  // second. In the second, System loses Option.ini and Data loses the emptied folder old; old no
  // longer exists to be flushed, and the client folder's own entries do not change, so "." is
  // absent.
  const Case cases[] = {
      {"full check of an intact client", v7, "7", true, 0, 0, 0, {}},
      {"incremental update that only deletes", v7b, "7", false, 0, 3, 0, {"Data", "System"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counts add up across runs, so without this reset the install's ten files would show up
    // in the first case.
    flushes->files = 0;
    flushes->folders.clear();
    Options o = h.Opts(c.target, c.current);
    // Opts points at the temporary folder itself, while the install went into "client" below it.
    o.Root = install.Root;
    o.FullCheck = c.fullCheck;
    RunResult r = h.engine.Run(Context::Background(), nullptr, o);
    ASSERT_FALSE(r.Err) << r.Err->Message();
    EXPECT_EQ(r.Downloaded, c.downloaded);
    EXPECT_EQ(r.Deleted, c.deleted);
    EXPECT_EQ(flushes->files, c.files);
    EXPECT_EQ(flushes->folders, c.folders);
  }
  EXPECT_EQ(ReadTree(install.Root), lessFiles);
}

// Names beyond ASCII (Cyrillic, accented Latin, Japanese) are published, installed,
// checked, repaired and deleted under exactly their names: UTF-8 in the lists, UTF-16 in
// the Windows calls.
TEST(Run, NonAsciiNamesInstallUnderTheirOwnNames) {
  Harness h;
  const Files v1 = {{"System/VX.exe", "game 1"},
                    {"Данные/Карта мира.pak", "карта 1"},
                    {"Данные/Ёлка/звук.ogg", "звук"},
                    {"Data/café/naïve.txt", "naïve 1"},
                    {"Data/音楽.ogg", "music"}};
  Files v2 = v1;
  v2.erase("Данные/Ёлка/звук.ogg");
  v2["Данные/Карта мира.pak"] = "карта 2";
  auto p1 = h.site.Publish("1", v1), p2 = h.site.Publish("2", v2);
  h.entry.Versions = {p1, p2};

  RunResult fresh = h.engine.Run(Context::Background(), nullptr, h.Opts(p1));
  ASSERT_FALSE(fresh.Err) << fresh.Err->Message();
  EXPECT_EQ(fresh.Downloaded, 5);
  EXPECT_EQ(ReadTree(h.root.path()), v1);

  // A full check reads every one of them: one damaged file is downloaded again.
  vxo::testing::WriteFile(h.root / "Data/café/naïve.txt", "naïve X");
  // "naïve X" has as many bytes as "naïve 1", so the size gives nothing away and the content has
  // to be read.
  Options full = h.Opts(p1, "1");
  full.FullCheck = true;
  RunResult repaired = h.engine.Run(Context::Background(), nullptr, full);
  ASSERT_FALSE(repaired.Err) << repaired.Err->Message();
  EXPECT_EQ(repaired.Checked, 5);
  EXPECT_EQ(repaired.Downloaded, 1);
  EXPECT_EQ(ReadTree(h.root.path()), v1);

  // The update deletes one (and its emptied folder) and replaces another.
  RunResult update = h.engine.Run(Context::Background(), nullptr, h.Opts(p2, "1"));
  ASSERT_FALSE(update.Err) << update.Err->Message();
  EXPECT_EQ(update.Deleted, 1);
  EXPECT_EQ(update.Downloaded, 1);
  EXPECT_EQ(ReadTree(h.root.path()), v2);
  // звук.ogg was the only file in this folder, so the folder goes with it, while Данные still
  // holds the map and stays. The name passes through U8Path because Windows would otherwise read a
  // narrow string in its own code page.
  EXPECT_FALSE(std::filesystem::exists(vxo::testing::U8Path(h.root / "Данные/Ёлка")));
  EXPECT_NE(h.site.Log().find("deleted a file path=Данные/Ёлка/звук.ogg"), std::string::npos) << h.site.Log();
}

TEST(Run, FallsBackToAFullCheckWhenThePreviousListIsUnusable) {
  Harness h;
  auto v7 = h.site.Publish("7", kV7);
  auto v8 = h.site.Publish("8", kV8Files());
  // Lists version 8 alone, so the installed version 7 has no entry to take a previous file list
  // from.
  h.entry.Versions = {v8};
  WriteTree(h.root.path(), kV7);
  RunResult notListed = h.engine.Run(Context::Background(), nullptr, h.Opts(v8, "7"));
  ASSERT_FALSE(notListed.Err);
  EXPECT_EQ(notListed.Checked, 8);
  // Without the old list the run cannot tell which files version 8 dropped, so Option.ini and the
  // files in Data/old stay on disk.
  EXPECT_EQ(notListed.Deleted, 0);
  EXPECT_EQ(testing::Count(h.site.Log(), "the installed version is not in the manifest any more; verifying everything "
                                "installed=7 target=8"),
            1);

  // This time version 7 is listed, but its list cannot be fetched. The run warns and carries on
  // with a full check instead of failing.
  manifest::Version gone = v7;
  gone.URL = h.site.server.URL("/pub/missing/files_list.json");
  h.entry.Versions = {gone, v8};
  RunResult unreachable = h.engine.Run(Context::Background(), nullptr, h.Opts(v8, "7"));
  ASSERT_FALSE(unreachable.Err);
  // The first run already brought the files to version 8; the eight checks show that they are
  // verified again all the same.
  EXPECT_EQ(unreachable.Checked, 8);
  EXPECT_EQ(testing::Count(h.site.Log(), "WARN: could not load the previous version's file list; verifying everything "
                                "version=7"),
            1);
}

TEST(Run, Failures) {
  Harness h;
  auto v7 = h.site.Publish("7", kV7);
  h.entry.Versions = {v7};

  // A folder where a file belongs stops the run.
  std::filesystem::create_directories(h.root / "Data/a.pak/inside");
  RunResult conflict = h.engine.Run(Context::Background(), nullptr, h.Opts(v7));
  ASSERT_TRUE(conflict.Err);
  EXPECT_EQ(conflict.Err->Message(), "a directory exists where the file Data/a.pak should be");
  EXPECT_EQ(conflict.Reason, Reason::Unknown);
  EXPECT_EQ(conflict.Message, "result.failed");
  // Clears the conflict, so that the next run gets as far as the free-space check.
  std::filesystem::remove_all(h.root / "Data/a.pak");

  // Too little space: no file is requested.
  h.engine.freeSpace = [](const std::string&) -> vxo::Result<uint64_t> { return 1000; };
  RunResult full = h.engine.Run(Context::Background(), nullptr, h.Opts(v7));
  ASSERT_TRUE(full.Err);
  EXPECT_EQ(full.Reason, Reason::NoSpace);
  EXPECT_EQ(full.Message, "result.noSpace");
  // The server counts hits across both runs so far, so this also shows that the folder conflict
  // stopped the first run before a.pak was requested.
  EXPECT_EQ(h.site.server.Hits("/pub/7/files/Data/a.pak"), 0);

  // The file list cannot be fetched.
  manifest::Version missing{"9", h.site.server.URL("/pub/9/files_list.json"), "live"};
  // The free space is still 1000 bytes here, but the reason is Network: the list is fetched before
  // space is considered.
  RunResult noList = h.engine.Run(Context::Background(), nullptr, h.Opts(missing));
  ASSERT_TRUE(noList.Err);
  EXPECT_EQ(noList.Reason, Reason::Network);
  EXPECT_FALSE(noList.Published);
  EXPECT_EQ(noList.Version, "");
}

TEST(Run, FreeSpaceRule) {
  Harness h;
  Options o = h.Opts({"1", "https://x", "live"});
  o.DownloadParallelism = 6;
  std::vector<manifest::File> files;
  const int64_t mb = 1 << 20;
  for (int i = 0; i < 4; ++i) files.push_back({"f" + std::to_string(i), 206 * mb, {}, {}});
  files.push_back({"big", 200 * mb, {}, {}});  // 1024 MB in all, largest 206 MB: 2260 MB needed
  h.engine.freeSpace = [&](const std::string&) -> vxo::Result<uint64_t> { return 2048 * mb; };
  // Needs a name of its own because the context from Step must not outlive its options; a
  // temporary would be gone after the statement.
  const Options withDefaults = o.WithDefaults();
  // The files take 4 * 206 + 200 = 1024 MB and the six workers add 6 * 206 = 1236 MB, so 2260 MB
  // are needed. 2048 MB would hold the files alone, so the refusal comes from the headroom.
  auto r = ensureFreeSpace(h.Step(withDefaults), files);
  ASSERT_FALSE(r);
  EXPECT_EQ(Classify(r.error()), Reason::NoSpace);
  h.engine.freeSpace = [&](const std::string&) -> vxo::Result<uint64_t> { return 2260 * mb; };
  // Exactly the needed amount is enough; the limit is inclusive.
  EXPECT_TRUE(ensureFreeSpace(h.Step(withDefaults), files));
  h.engine.freeSpace = [&](const std::string&) -> vxo::Result<uint64_t> { return Fail(Error("statvfs failed")); };
  EXPECT_TRUE(ensureFreeSpace(h.Step(withDefaults), files));
  EXPECT_EQ(testing::Count(h.site.Log(), "WARN: could not determine the free space; continuing anyway"), 1);
}

TEST(Run, CancellationDuringTheCheck) {
  Harness h;
  auto v7 = h.site.Publish("7", kV7);
  h.entry.Versions = {v7};
  WriteTree(h.root.path(), kV7);
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  Recorder rec;
  rec.onStatus = [&](const std::string& s) {
    // Runs inside Status, on the thread that reports, so the cancel takes effect while the check
    // is under way. It does not touch the recorder, whose mutex is held at this point.
    if (s == "check.progress") cancel();
  };
  Options o = h.Opts(v7);
  o.HashParallelism = 1;
  RunResult r = h.engine.Run(ctx, &rec, o);
  ASSERT_TRUE(r.Err);
  EXPECT_TRUE(r.Cancelled());
  EXPECT_EQ(r.Reason, Reason::Cancelled);
  EXPECT_EQ(r.Message, "result.cancelled");
  // Checked gives the full ten files of the list even though the run ended as cancelled.
  EXPECT_EQ(r.Checked, 10);
  EXPECT_EQ(r.Downloaded, 0);
}

TEST(Pool, AThrowingWorkerIsARecoveredPanic) {
  Harness h;
  const Options o = h.Opts({"1", "https://x", "live"}).WithDefaults();
  // Atomic because both workers increment it.
  std::atomic<int> started{0};
  auto failed = forEachFile(h.Step(o), Context::Background(), 2, 100, [&](const Context&, size_t i) -> vxo::Result<void> {
    started.fetch_add(1);
    if (i == 0) throw std::runtime_error("boom");
    // Keeps the other worker busy while item 0 fails. Without the delay it could rush through the
    // remaining items before the error is noticed, and the check on `started` would prove nothing.
    std::this_thread::sleep_for(20ms);
    return {};
  });
  ASSERT_FALSE(failed);
  // The exception does not leave the pool: it comes back as an error that names the item's index
  // and carries the what() text.
  EXPECT_EQ(failed.error().Message(), "internal error while processing file 0: boom");
  EXPECT_EQ(Classify(failed.error()), Reason::Internal);
  EXPECT_LT(started.load(), 100);  // no new item starts after the first error
  EXPECT_EQ(testing::Count(h.site.Log(), "PANIC - an internal error was recovered; please send this log to support "
                                "in=\"update worker\" panic=boom"),
            1);
}

}  // namespace
}  // namespace vxo::updater
