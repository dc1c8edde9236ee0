#include "app/decide.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/links.h"
#include "support/temp_dir.h"

namespace vxo::app {
namespace {

using namespace std::chrono_literals;

// The interface declares its setter const, so the folder must be mutable for the fake to record a
// write. The time stays at the zero time until a test sets it.
struct MemoryStore final : CheckStore {
  mutable std::string folder;
  SystemClock::time_point last;
  std::string ClientFolder() const override { return folder; }
  SystemClock::time_point LastFullCheck() const override { return last; }
  void SetClientFolder(std::string_view f) const override { folder = f; }
};

TEST(DecideVersionCheck, FirstRuleThatAppliesDecides) {
  // Far enough from the zero time that now minus 73 hours, hour 927, still reads as a recorded
  // check.
  const SystemClock::time_point now = SystemClock::time_point{} + 1000h;
  struct Case {
    const char* name;
    std::string recorded;
    std::chrono::hours sinceFull;  // 0: none recorded
    int64_t minimum;
    Result<int64_t> files;
    bool autoStart;
    CheckDecision want;
    std::string folderAfter;
  };
  const Error unreadable("reading /game: permission denied");
  // The rows sit on both sides of each limit: 71 and 73 hours around the 72-hour interval, 2899
  // and 2900 files around the minimum. The row with the other spelling expects /game/./
  // afterwards, which proves that the store was not written.
  const Case cases[] = {
      {"first run", "", 1h, 0, 5, true, {true, true, true, "no client directory is recorded"}, "/game"},
      {"moved folder", "/old", 1h, 0, 5, true, {true, true, false, "the client directory changed"}, "/game"},
      {"same folder, other spelling", "/game/./", 1h, 0, 5, false,
       {false, false, false, "automatic updates are switched off"}, "/game/./"},
      {"no full check recorded", "/game", 0h, 0, 5, true,
       {true, true, true, "it has been too long since the last full check"}, "/game"},
      {"73 hours", "/game", 73h, 0, 5, true, {true, true, true, "it has been too long since the last full check"},
       "/game"},
      {"71 hours", "/game", 71h, 0, 5, true, {true, false, true, "checking for updates on startup"}, "/game"},
      {"counting fails", "/game", 1h, 2900, Fail(unreadable), true,
       {true, true, true, "the client files could not be counted"}, "/game"},
      {"too few files", "/game", 1h, 2900, 2899, true, {true, true, true, "the client is missing files"}, "/game"},
      {"enough files", "/game", 1h, 2900, 2900, true, {true, false, true, "checking for updates on startup"}, "/game"},
      {"auto-start off", "/game", 1h, 2900, 3000, false, {false, false, false, "automatic updates are switched off"},
       "/game"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStore store;
    store.folder = c.recorded;
    // Zero hours leaves the store at the zero time, its mark for no recorded check.
    if (c.sinceFull > 0h) store.last = now - c.sinceFull;
    int counted = 0;
    const CheckInputs in{.launchPath = "/game",
                         .interval = 72h,
                         .minimumFiles = c.minimum,
                         .autoStart = c.autoStart,
                         .now = now,
                         .countFiles = [&](const std::string& root) -> Result<int64_t> {
                           // Counts its own calls, since the decision may walk the folder at most
                           // once per start.
                           ++counted;
                           EXPECT_EQ(root, "/game");
                           return c.files;
                         }};
    EXPECT_EQ(DecideVersionCheck(store, logging::Logger::Discard(), in), c.want);
    EXPECT_EQ(store.folder, c.folderAfter);
    EXPECT_LE(counted, 1);
  }
  // No interval and no minimum: nothing is forced.
  MemoryStore store;
  store.folder = "/game";
  // The store has no full check recorded, yet an interval left at zero must not force one.
  EXPECT_EQ(DecideVersionCheck(store, logging::Logger::Discard(), {.launchPath = "/game", .autoStart = true}).full,
            false);
}

TEST(CountFiles, CountsEverythingButFolders) {
  vxo::testing::TempDir dir;
  vxo::testing::WriteFile(dir / "a.txt", "a");
  vxo::testing::WriteFile(dir / "data/b.bin", "b");
  vxo::testing::WriteFile(dir / "data/deep/c.bin", "c");
  std::filesystem::create_directories(dir / "empty");
  // A link counts as a file; Wine cannot make one (links.h says why), and the count is
  // of the three files then.
  std::string why;
  const bool linked = vxo::testing::MakeSymlink("a.txt", dir / "link", false, why);
  auto n = CountFiles(dir.path());
  ASSERT_TRUE(n) << n.error().Message();
  EXPECT_EQ(*n, linked ? 4 : 3) << why;
  EXPECT_FALSE(CountFiles(dir / "missing"));
}

TEST(SamePath, CleanedAndIgnoringCase) {
  EXPECT_TRUE(SamePath("/games/client", "/games/client/"));
  EXPECT_TRUE(SamePath("/games/./client", "/games/x/../client"));
  EXPECT_TRUE(SamePath("/Games/Client", "/games/client"));
  // A shared beginning is not enough; the whole cleaned path must match.
  EXPECT_FALSE(SamePath("/games/client", "/games/client2"));
}

}  // namespace
}  // namespace vxo::app
