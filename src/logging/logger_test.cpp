#include "logging/logger.h"

#include <chrono>
#include <regex>
#include <vector>

#include <gtest/gtest.h>

#include "base/filepath.h"
#include "logging/rotating.h"
#include "platform/dirs.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace vxo::logging {
namespace {

using namespace std::chrono_literals;
using testing::ReadFile;
using testing::TempDir;

// The lines of a log file without their "[hh:mm:ss.mmm] " prefix (checked here).
std::vector<std::string> linesOf(const std::string& text) {
  static const std::regex stamp(R"(^\[\d\d:\d\d:\d\d\.\d\d\d\] )");
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl - pos);
    EXPECT_TRUE(std::regex_search(line, stamp)) << line;
    // The prefix is 15 characters: two brackets, twelve for the time and one space.
    lines.push_back(line.substr(15));
    pos = nl + 1;
  }
  return lines;
}

TEST(Logger, LineFormat) {
  TempDir dir;
  Logger log = Logger::New(dir / "System/updater.log", "", false);
  ASSERT_EQ(log.Path(), dir / "System/updater.log");
  const Error err("open x: no such file");
  const std::vector<std::string> keys = {"LastUser", "Language"};
  log.Info("the user pressed start");
  log.Warn("could not open the link", "url", "https://x.invalid/a?b=c", "error", err);
  log.Error("values", "n", -3, "ok", true, "f", 2.5, "d", 90s, "ms", 250ms, "list", keys);
  // A space, a tab and a quote each force quoting, while an empty value leaves a bare "empty=" and
  // Cyrillic letters pass unchanged.
  log.Debug("quoting", "space", "a b", "tab", "a\tb", "quote", "say \"hi\"", "empty", "", "ru", "Привет");
  log.Info("skips empty pairs", "", "", "k", "v");
  // The group name goes before the pair bound by With as well as the one given at the call.
  log.WithGroup("net").With("host", "h1").Info("bound", "try", 2);
  ASSERT_TRUE(log.Close());

  auto lines = linesOf(ReadFile(log.Path()));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "the user pressed start");
  EXPECT_EQ(lines[1], "WARN: could not open the link url=https://x.invalid/a?b=c error=\"open x: no such file\"");
  EXPECT_EQ(lines[2], "ERROR: values n=-3 ok=true f=2.5 d=1m30s ms=250ms list=\"[LastUser Language]\"");
  EXPECT_EQ(lines[3], R"(DEBUG: quoting space="a b" tab="a\tb" quote="say \"hi\"" empty= ru=Привет)");
  EXPECT_EQ(lines[4], "skips empty pairs k=v");
  EXPECT_EQ(lines[5], "bound net.host=h1 net.try=2");
}

TEST(Logger, ValueText) {
  struct Case {
    std::string got, want;
  };
  // Escaping depends on quoting: the newline stays raw because nothing there forces quotes, while
  // \x01 and the invalid byte \xff are escaped because a space does.
  const Case cases[] = {
      {ValueText("plain"), "plain"},
      {ValueText(""), ""},
      {ValueText("line\nbreak"), "line\nbreak"},  // bare: only a space, a tab or a quote needs quotes
      {ValueText("a b\x01"), R"("a b\x01")"},
      {ValueText("é ü"), "\"é ü\""},
      {ValueText(std::string("\xff x")), R"("\xff x")"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// A value of any length (a server's reply quoted in an error) takes a bounded part of one
// line; the record's other attributes and the next line are whole.
TEST(Logger, LongValuesAreCut) {
  TempDir dir;
  Logger log = Logger::New(dir / "updater.log", "", false);
  const std::string huge(8 << 20, 'x');
  log.Warn("huge", "error", Error("reply: " + huge), "list", std::vector<std::string>{huge}, "next", 1);
  log.Info("fits", "value", std::string(kMaxValueBytes, 'y'));
  ASSERT_TRUE(log.Close());
  auto lines = linesOf(ReadFile(log.Path()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_LT(lines[0].size(), 2 * kMaxValueBytes + 200);
  EXPECT_TRUE(lines[0].starts_with("WARN: huge error=\"reply: xxx")) << lines[0].substr(0, 40);
  EXPECT_NE(lines[0].find("x [... 8388615 bytes in all]\" list=\"[xxx"), std::string::npos);
  EXPECT_TRUE(lines[0].ends_with(" [... 8388610 bytes in all]\" next=1"));
  EXPECT_EQ(lines[1], "fits value=" + std::string(kMaxValueBytes, 'y'));
}

TEST(Logger, RotatesToOneOlderGenerationBeforeAWriteThatWouldNotFit) {
  TempDir dir;
  std::string path = dir / "updater.log";
  testing::WriteFile(path + ".1", "the oldest generation");
  // 5,242,000 bytes plus the 1,000-byte record make 5,243,000, past the threshold of 5,242,880, so
  // Write removes the old ".1" and renames this file to it first.
  testing::WriteFile(path, std::string(5242000, 'o'));
  auto writer = RotatingWriter::Open(path);
  ASSERT_TRUE(writer);
  std::string record(999, 'n');
  record += '\n';
  ASSERT_TRUE((*writer)->Write(record));
  EXPECT_EQ(ReadFile(path), record);
  EXPECT_EQ(ReadFile(path + ".1"), std::string(5242000, 'o'));

  // A record larger than the threshold goes whole into a fresh file.
  std::string huge(kRotateSize + 10, 'h');
  // The file now holds 1,000 bytes, so this write rotates again and the small record becomes ".1".
  // The size is checked once, before writing, so nothing splits the huge record.
  ASSERT_TRUE((*writer)->Write(huge));
  EXPECT_EQ(ReadFile(path).size(), huge.size());
  EXPECT_EQ(ReadFile(path + ".1"), record);
  ASSERT_TRUE((*writer)->Close());
  // The first Close left the descriptor at -1, so a second one succeeds without closing anything,
  // while Write reports an error.
  ASSERT_TRUE((*writer)->Close());
  EXPECT_FALSE((*writer)->Write("late"));

  // Successive runs append to one file.
  testing::WriteFile(path, "run 1\n");
  auto again = RotatingWriter::Open(path);
  ASSERT_TRUE((*again)->Write("run 2\n"));
  EXPECT_EQ(ReadFile(path), "run 1\nrun 2\n");
}

TEST(Logger, FallsBackWhenTheSystemFolderCannotBeWritten) {
  TempDir dir;
  // A regular file where a parent folder is needed makes creating that folder fail, whatever
  // rights the user has.
  testing::WriteFile(dir / "client", "a file where the client folder should be");
  std::string fallback = dir / "cache/VXOstrel/updater.log";
  Logger log = Logger::New(dir / "client/System/updater.log", fallback, false);
  EXPECT_EQ(log.Path(), fallback);
  log.Info("hello");
  EXPECT_EQ(linesOf(ReadFile(fallback)), std::vector<std::string>{"hello"});
}

TEST(Logger, WithoutAnyFileConsoleStillGetsEveryRecord) {
  TempDir dir;
  testing::WriteFile(dir / "blocker", "x");
  // Capturing has to start before New, which itself writes the warning expected in lines[0].
  testing::CaptureFd err(STDERR_FILENO);
  Logger log = Logger::New(dir / "blocker/a.log", dir / "blocker/b.log", true);
  log.Info("still here", "k", 1);
  std::string text = err.Finish();
  EXPECT_EQ(log.Path(), "");
  auto lines = linesOf(text);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("WARN: no log file could be opened; logging to this session only preferred=" +
                                   dir / "blocker/a.log"))
      << lines[0];
  EXPECT_NE(lines[0].find("error=\"mkdir "), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "still here k=1");

  // Without console the same logger writes nowhere, and Discard never has a path.
  testing::CaptureFd quiet(STDERR_FILENO);
  Logger::New(dir / "blocker/a.log", "", false).Info("dropped");
  Logger::Discard().Error("dropped too");
  EXPECT_EQ(quiet.Finish(), "");
  EXPECT_EQ(Logger::Discard().Path(), "");
}

TEST(Logger, ConsoleCopiesLinesNextToTheFile) {
  TempDir dir;
  testing::CaptureFd err(STDERR_FILENO);
  Logger log = Logger::New(dir / "updater.log", "", true);
  log.Info("both");
  EXPECT_EQ(linesOf(err.Finish()), std::vector<std::string>{"both"});
  EXPECT_EQ(linesOf(ReadFile(dir / "updater.log")), std::vector<std::string>{"both"});

  // A console that shows only warnings and errors: the file still keeps every line, and
  // the guard runs only around what stderr shows.
  int guarded = 0;
  SetConsoleGuard([&] { ++guarded; }, {});
  testing::CaptureFd quiet(STDERR_FILENO);
  Logger warnings = Logger::New(dir / "quiet.log", "", true, Level::Warn);
  warnings.Debug("detail");
  warnings.Info("a file downloaded");
  warnings.Warn("retrying");
  warnings.Error("failed");
  SetConsoleGuard({}, {});
  EXPECT_EQ(linesOf(quiet.Finish()), (std::vector<std::string>{"WARN: retrying", "ERROR: failed"}));
  EXPECT_EQ(guarded, 2);
  EXPECT_EQ(linesOf(ReadFile(dir / "quiet.log")),
            (std::vector<std::string>{"DEBUG: detail", "a file downloaded", "WARN: retrying", "ERROR: failed"}));
}

TEST(Logger, ConsoleGuardSurroundsEachStderrRecord) {
  TempDir dir;
  testing::CaptureFd err(STDERR_FILENO);
  // The guard marks stderr itself: the marks show where it ran.
  SetConsoleGuard([] { (void)platform::WriteAll(platform::StandardError(), "<"); },
                  [] { (void)platform::WriteAll(platform::StandardError(), ">"); });
  Logger console = Logger::New(dir / "updater.log", "", true);
  console.Info("one");
  Logger::New(dir / "quiet.log", "", false).Info("only in its file");
  console.WithGroup("g").Warn("two", "k", 1);
  SetConsoleGuard({}, {});
  console.Info("three");
  std::string text = err.Finish();
  static const std::regex stamp(R"(\[\d\d:\d\d:\d\d\.\d\d\d\] )");
  EXPECT_EQ(std::regex_replace(text, stamp, ""), "<one\n><WARN: two g.k=1\n>three\n");
  EXPECT_EQ(linesOf(ReadFile(dir / "updater.log")), (std::vector<std::string>{"one", "WARN: two g.k=1", "three"}));
}

TEST(Logger, Elapsed) {
  EXPECT_EQ(Elapsed(83250ms), "1m 23s 250ms");
  EXPECT_EQ(Elapsed(2h), "120m 0s 0ms");
  EXPECT_EQ(Elapsed(999us), "0m 0s 0ms");
}

// The fallback log sits in the user's cache folder: $XDG_CACHE_HOME (when absolute) or
// ~/.cache on Linux, the local application-data folder on Windows.
TEST(Logger, FallbackPath) {
#ifdef _WIN32
  auto cache = platform::UserCacheDir();
  ASSERT_TRUE(cache) << cache.error().Message();
  EXPECT_EQ(FallbackPath(), filepath::Join({*cache, "VXOstrel", "updater.log"}));
#else
  std::string saved = getenv("XDG_CACHE_HOME") ? getenv("XDG_CACHE_HOME") : "";
  setenv("XDG_CACHE_HOME", "/var/cache/user", 1);
  EXPECT_EQ(FallbackPath(), "/var/cache/user/VXOstrel/updater.log");
  setenv("XDG_CACHE_HOME", "relative", 1);
  std::string home = getenv("HOME") ? getenv("HOME") : "";
  EXPECT_EQ(FallbackPath().substr(FallbackPath().size() - 20), "VXOstrel-updater.log");
  unsetenv("XDG_CACHE_HOME");
  if (!home.empty()) {
    EXPECT_EQ(FallbackPath(), home + "/.cache/VXOstrel/updater.log");
  }
  if (!saved.empty()) setenv("XDG_CACHE_HOME", saved.c_str(), 1);
#endif
}

}  // namespace
}  // namespace vxo::logging
