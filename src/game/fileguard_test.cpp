#include "game/fileguard.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>

#include "game/errors.h"
#include "game/pattern.h"
#include "hashutil/hashutil.h"
#include "platform/native_path.h"
#include "support/temp_dir.h"

namespace vxo::game {
namespace {

using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

// A segment that is exactly "**" stands for any number of path segments, while "*", "?" and
// classes stay inside one segment.
TEST(MatchPattern, Cases) {
  struct Case {
    const char* pattern;
    const char* path;
    bool match;
  };
  const Case cases[] = {
      {"System/*", "System/Core.u", true},
      {"System/*", "System/sub/Core.u", false},
      {"System/*", "Maps/Core.u", false},
      {"System/**", "System/Core.u", true},
      {"System/**", "System/sub/deeper/Core.u", true},
      {"System/**", "Maps/Core.u", false},
      {"**", "Core.u", true},
      {"**", "a/b/c/d.u", true},
      {"**/*.dll", "Core.dll", true},  // "**" spans no folder too
      {"**/*.dll", "a/b/Core.dll", true},
      {"**/*.dll", "a/b/Core.dlx", false},
      {"System/**/*.int", "System/Core.int", true},
      {"System/**/*.int", "System/a/b/Core.int", true},
      {"a/**/b/**/c", "a/x/b/y/z/c", true},
      {"a/**/b/**/c", "a/x/c", false},
      {"a/**/**/c", "a/c", true},
      {"System/*.dll", "System/.dll", true},       // "*" may be empty
      {"System/Core.u", "System/core.u", false},  // case-sensitive
      {"System/Core.?", "System/Core.u", true},
      {"System/Core.?", "System/Core.uu", false},
      {"System/Core.?", "System/Core.", false},
      {"?.txt", "é.txt", true},  // "?" is one character, not one byte
      {"??.txt", "é.txt", false},
      {"a**b", "axyzb", true},  // two stars inside a segment act as one
      {"a**b", "ax/yb", false},
      {"*x*y*z", "xxyyzzxyz", true},
      {"*x*y*z", "xxyyzzxy", false},
      {"[ab]?.dll", "b1.dll", true},
      {"[a-c]?.dll", "d1.dll", false},
      {"[^a-c]?.dll", "d1.dll", true},
      {"[^a-c]?.dll", "a1.dll", false},
      {"[а-я].txt", "ж.txt", true},  // ranges of characters, not bytes
      {"x[]]", "x]", true},          // "]" first stands for itself
      {"x[-a]", "x-", true},         // so does "-" first or last
      {"x[a-]", "x-", true},
      {"x[!a]", "x!", true},  // only "^" negates
      {R"(\*.dll)", "*.dll", true},
      {R"(\*.dll)", "x.dll", false},
      {R"(x\?)", "x?", true},
      {R"(x\?)", "xy", false},
      {R"(x[\]a])", "x]", true},
      {R"(x[\^])", "x^", true},
      {"x[a", "x[a", false},  // a malformed glob matches nothing, not even itself
      {"x[a", "xa", false},
      {R"(x\)", R"(x\)", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchPattern(c.pattern, c.path), c.match) << c.pattern << " against " << c.path;
  }
}

TEST(MatchPattern, MalformedGlobsAreErrorsEvenWhenTheNameDiffersEarly) {
  // Each glob starts with "y", so a comparison with "x" could stop at the first character. The
  // error is expected all the same: a malformed glob must be noticed whatever name it is tried on.
  for (const char* glob : {"y[a", "y[]", "y[^]", "y\\", "y[a\\", "y[z-a]", "y[a/b]"}) {
    // This tests whether there is a result at all, so false means an error here, not "no match";
    // the answer itself is in value(), as in the last check below.
    EXPECT_FALSE(globMatch(glob, "x")) << glob;
  }
  EXPECT_EQ(globMatch("y[z-a]", "x").error().Message(), R"(character range "z-a" is reversed)");
  // A range whose two ends are equal is valid and holds that one character; only a descending
  // range is reversed.
  EXPECT_TRUE(globMatch("[a-a]", "a").value());
}

// Builds a list without validating it, so tests can also make lists that Validate must refuse.
GuardList listOf(std::vector<std::string> patterns, int64_t schema = 1) {
  GuardList l{.SchemaVersion = schema};
  for (auto& p : patterns) l.Files.push_back({std::move(p)});
  return l;
}

// The schema is judged before the entries, and entries are judged in order, counted from 0. A list
// with two mistakes yields only the message of the first.
TEST(GuardList, ValidateNamesTheFirstMistake) {
  struct Case {
    GuardList list;
    std::string message;
  };
  // Backslashes, "./", "//", a trailing "/" and "x/.." are refused with the normal spelling in the
  // message rather than quietly rewritten. A path that leaves the client folder gets its own
  // message, since it has no normal form inside it.
  const Case cases[] = {
      {listOf({"System/*.dll"}, 2), "fileguard: schema 2 is not supported (this launcher reads schema 1)"},
      {listOf({"System/*.dll"}, 0), "fileguard: schema 0 is not supported (this launcher reads schema 1)"},
      {listOf({}),
       "fileguard: the list is empty; remove the file or disable EnableFileGuard rather than shipping a guard that "
       "protects nothing"},
      {listOf({"System/*.dll", ""}), "fileguard: entry 1 has an empty pattern"},
      {listOf({"", R"(System\*.u)"}), "fileguard: entry 0 has an empty pattern"},
      {listOf({"../System/*.dll"}), R"(fileguard: entry 0: path "../System/*.dll" escapes the client directory)"},
      {listOf({"/System/*.dll"}), R"(fileguard: entry 0: path "/System/*.dll" escapes the client directory)"},
      {listOf({"System/*.u", R"(System\*.dll)"}), R"(fileguard: entry 1: write "System\\*.dll" as "System/*.dll")"},
      {listOf({"./System/*.dll"}), R"(fileguard: entry 0: write "./System/*.dll" as "System/*.dll")"},
      {listOf({"System//*.dll"}), R"(fileguard: entry 0: write "System//*.dll" as "System/*.dll")"},
      {listOf({"System/**/"}), R"(fileguard: entry 0: write "System/**/" as "System/**")"},
      {listOf({"System/x/../*.dll"}), R"(fileguard: entry 0: write "System/x/../*.dll" as "System/*.dll")"},
      {listOf({"System/[ab.dll"}),
       R"(fileguard: entry 0: "System/[ab.dll" is not a valid pattern: "[" opens a character class that is never closed)"},
      {listOf({"System/**/[a/b].dll"}),
       R"(fileguard: entry 0: "System/**/[a/b].dll" is not a valid pattern: a character class cannot hold "/")"},
      {listOf({"System/*.dll", "System/*.u", "System/*.dll"}), R"(fileguard: "System/*.dll" is listed twice)"},
  };
  for (const Case& c : cases) {
    auto r = c.list.Validate();
    // ASSERT rather than EXPECT: the next line reads the error, which is there only if validation
    // failed.
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().Message(), c.message);
  }
  // Valid lists of one pattern each: "**" alone, in the middle and more than once, and both kinds
  // of class.
  for (const char* good : {"**", "System/**/*.int", "System/[^a-c]?.dat", "Core.[ud]", "System/**/Textures/**"}) {
    EXPECT_TRUE(listOf({good}).Validate()) << good;
  }
}

// Covers the three stages a document can fail in: JSON syntax, decoding into the list's fields,
// and validation of the decoded list.
TEST(GuardList, ParsesStrictly) {
  auto list = ParseGuardList(R"({"schema": 1, "help": ["why", "how"],
      "files": [{"pattern": "System/*.dll"}, {"pattern": "**/*.u"}]})");
  ASSERT_TRUE(list) << list.error().Message();
  EXPECT_EQ(list->SchemaVersion, 1);
  EXPECT_EQ(list->Help, (std::vector<std::string>{"why", "how"}));
  ASSERT_EQ(list->Files.size(), 2u);
  EXPECT_EQ(list->Files[1].Pattern, "**/*.u");

  struct Case {
    const char* document;
    const char* message;
  };
  // Field names are case-sensitive, a repeated field is an error instead of the last one winning,
  // and 1.5 is not rounded to an integer. The last two rows decode without error and fail in
  // validation; a document without "files" simply leaves the list empty.
  const Case cases[] = {
      {R"({"schema": 1, "files": [{"pattern": "a"}], "enabled": true})",
       R"(fileguard: json: unknown field "enabled" in the list)"},
      {R"({"Schema": 1, "files": [{"pattern": "a"}]})", R"(fileguard: json: unknown field "Schema" in the list)"},
      {R"({"schema": 1, "files": [{"pattern": "a"}, {"pattern": "b", "size": 3}]})",
       R"(fileguard: json: unknown field "size" in files[1])"},
      {R"({"schema": 1, "files": [{"pattern": "a"}], "files": [{"pattern": "b"}]})",
       R"(fileguard: json: field "files" is given twice)"},
      {R"({"schema": "1", "files": [{"pattern": "a"}]})",
       "fileguard: json: cannot unmarshal string into field schema of type int64"},
      {R"({"schema": 1.5, "files": [{"pattern": "a"}]})",
       "fileguard: json: cannot unmarshal number into field schema of type int64"},
      {R"({"schema": 1, "files": ["System/*.dll"]})",
       "fileguard: json: cannot unmarshal string into field files of type object"},
      {R"({"schema": 1, "files": [{"pattern": 7}]})",
       "fileguard: json: cannot unmarshal number into field files.pattern of type string"},
      {R"({"schema": 1, "help": "text", "files": [{"pattern": "a"}]})",
       "fileguard: json: cannot unmarshal string into field help of type list"},
      {R"([1])", "fileguard: json: cannot unmarshal array into field fileguard of type object"},
      // Decoded, then validated.
      {R"({"schema": 2, "files": []})", "fileguard: schema 2 is not supported (this launcher reads schema 1)"},
      {R"({"schema": 1})",
       "fileguard: the list is empty; remove the file or disable EnableFileGuard rather than shipping a guard that "
       "protects nothing"},
  };
  for (const Case& c : cases) {
    auto r = ParseGuardList(c.document);
    ASSERT_FALSE(r) << c.document;
    EXPECT_EQ(r.error().Message(), c.message);
  }
  // An empty document, a second value after the first, and a document cut short. Only the start of
  // the message is fixed here, so the parser's own wording may vary.
  for (const char* broken : {"", R"({"schema": 1, "files": [{"pattern": "a"}]} {})", R"({"schema": 1,)"}) {
    auto r = ParseGuardList(broken);
    ASSERT_FALSE(r) << broken;
    EXPECT_TRUE(r.error().Message().starts_with("fileguard: parse error")) << r.error().Message();
  }
}

TEST(GuardList, LoadsFromTheFileTree) {
  // This is the list compiled into the launcher, so a change to the shipped patterns has to be
  // made in the expectation below as well, and in the fixture's list if that is to stay the same.
  auto shipped = LoadGuardList(assets::Embedded());
  ASSERT_TRUE(shipped) << shipped.error().Message();
  std::vector<std::string> patterns;
  for (const auto& e : shipped->Files) patterns.push_back(e.Pattern);
  EXPECT_EQ(patterns, (std::vector<std::string>{"System/*.dat", "System/*.dll", "System/*.exe", "System/*.u"}));
  EXPECT_FALSE(shipped->Help.empty());

  // The tree holds a file, but not the guard list.
  auto missing = LoadGuardList(assets::FS::FromFiles({{"app.properties", ""}}));
  ASSERT_FALSE(missing);
  // The cause must stay recognisable by identity although the message has gained the text about
  // reading the list.
  EXPECT_TRUE(Is(missing.error(), assets::kNotExist));
  EXPECT_EQ(missing.error().Message(), "fileguard: reading fileguard.json: open fileguard.json: file does not exist");

  // Loading also validates: the document decodes, but its only pattern is empty. The message is
  // the one Validate gives, with no further prefix.
  auto broken = LoadGuardList(assets::FS::FromFiles({{"fileguard.json", R"({"schema": 1, "files": [{"pattern": ""}]})"}}));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().Message(), "fileguard: entry 0 has an empty pattern");
}

// A client folder with the shipped patterns and the published list of its files.
struct Client : ::testing::Test {
  TempDir dir;
  GuardList list = listOf({"System/*.dat", "System/*.dll", "System/*.exe", "System/*.u"});
  // Filled by publish() and not updated when a test later edits, adds or removes a file on disk;
  // that difference is what the guard has to find.
  manifest::FileList published;

  Client() {
    publish("System/Core.u", "core package");
    publish("System/Engine.u", "engine package");
    publish("System/Core.dll", "core library");
    publish("System/Engine.dll", "engine library");
    publish("System/Game.exe", "game program");
    publish("System/Textures.dat", "texture data");
    // Published but covered by no pattern, so the guard never compares it.
    publish("Maps/Entry.unr", "entry map");
    // Files no pattern covers need not be published.
    WriteFile(dir / "System/User.ini", "[Player]");
    // Also the target of the symbolic link in the first test below.
    WriteFile(dir / "Logs/Game.log", "log");
  }

  void publish(const std::string& path, const std::string& content) {
    WriteFile(dir / path, content);
    hashutil::Hasher h;
    h.Write(content);
    published.Files.push_back({.Path = path,
                               .Size = static_cast<int64_t>(content.size()),
                               .Hashes = {manifest::ParseDigest(h.Sum()).value()},
                               .Sources = {{.URL = "https://u.invalid/" + path, .Size = 0}}});
  }

  // The options hold plain pointers to the fixture's members, which outlive the call. Exempt stays
  // empty, so a test that needs it calls CheckFileGuard itself.
  Result<void> check(int workers = 2, const Context& ctx = Context::Background()) {
    return CheckFileGuard(ctx, {.Root = dir.path(), .List = &list, .Published = &published, .Workers = workers});
  }
};

TEST_F(Client, IntactClientPassesAndOnlyRegularFilesCount) {
  // Unpublished entries the patterns would cover if they were regular files directly in
  // System: a link, a pipe (which would block a reader), a folder and a file below it.
#ifndef _WIN32  // Wine makes no links, and a Windows folder holds no pipes
  fs::create_symlink("../Logs/Game.log", dir / "System/Link.dll");
  ASSERT_EQ(::mkfifo((dir / "System/Pipe.dat").c_str(), 0644), 0);
#endif
  WriteFile(dir / "System/Old.dll/Core.dll", "old");
  WriteFile(dir / "System/Backup/Engine.u", "backup");
  for (int workers : {0, 1, 3, 64}) {
    auto r = check(workers);
    EXPECT_TRUE(r) << workers << ": " << r.error().Message();
  }
}

TEST_F(Client, UnpublishedFileFailsEvenWhenEveryPublishedFileIsIntact) {
  WriteFile(dir / "System/Helper.dll", "injected");
  auto r = check();
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), kFilesMissing));
  EXPECT_EQ(r.error().Message(), "required game files are missing: System/Helper.dll is not part of this version");
}

// The launcher's own file in the system folder (the saved logins) is not the game's.
TEST_F(Client, ExemptFilesAreNotGuarded) {
  WriteFile(dir / "System/QuickLogin.dat", "sealed profiles");
  EXPECT_FALSE(check());
  auto r = CheckFileGuard(Context::Background(), {.Root = dir.path(),
                                                  .List = &list,
                                                  .Published = &published,
                                                  .Workers = 1,
                                                  .Exempt = {"System/QuickLogin.dat"}});
  EXPECT_TRUE(r) << r.error().Message();
}

TEST_F(Client, PatternThatMatchesNothingFails) {
  fs::remove(dir / "System/Core.u");
  fs::remove(dir / "System/Engine.u");
  auto r = check();
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), kFilesMissing));
  EXPECT_EQ(r.error().Message(), "required game files are missing: nothing matches System/*.u");

  // No client folder at all: the first pattern already finds nothing.
  fs::remove_all(dir.path());
  // Walking a missing folder yields no files rather than an error of its own, so the failure is
  // again that of a pattern without a match.
  EXPECT_EQ(check().error().Message(), "required game files are missing: nothing matches System/*.dat");
}

TEST_F(Client, EditedFilesReportTheFirstInByteOrderWithTheCount) {
  // The same 12 bytes in length as the published text, so the size comparison passes and only the
  // hash can tell them apart.
  WriteFile(dir / "System/Textures.dat", "texture DATA");
  auto one = check();
  ASSERT_FALSE(one);
  // A single failure is reported without a count.
  EXPECT_EQ(one.error().Message(), "required game files are missing: System/Textures.dat does not match the published file");

  WriteFile(dir / "System/Engine.dll", "engine LIBRARY");
  // Edited last but reported first: "System/Core.u" sorts before "System/Engine.dll" and
  // "System/Textures.dat".
  WriteFile(dir / "System/Core.u", "core PACKAGE");
  // The report must not depend on which task finishes first. Results are stored by the file's
  // index and read in that order, so one worker and four give the same text.
  for (int workers : {1, 4}) {
    auto three = check(workers);
    ASSERT_FALSE(three);
    EXPECT_TRUE(Is(three.error(), kFilesMissing));
    EXPECT_EQ(three.error().Message(),
              "required game files are missing: System/Core.u does not match the published file (3 files failed in "
              "total)");
  }
}

TEST_F(Client, SizesAreComparedBeforeAnyFileIsHashed) {
  WriteFile(dir / "System/Core.dll", "CORE LIBRARY");  // same size, sorts first
  // If files were hashed as they were reached, Core.dll would be reported, since it comes earlier.
  // Game.exe is named because all sizes are compared before hashing starts.
  WriteFile(dir / "System/Game.exe", "game");
  auto r = check();
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), kFilesMissing));
  EXPECT_EQ(r.error().Message(), "required game files are missing: System/Game.exe is 4 bytes, expected 12");
}

TEST_F(Client, UnreadableFileFails) {
#ifdef _WIN32
  // Another program holds the file open and shares it with nobody.
  HANDLE held = ::CreateFileW(platform::NativePath(dir / "System/Engine.u").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  struct Release {
    HANDLE h;
    ~Release() { ::CloseHandle(h); }
  } release{held};
#else
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ::chmod((dir / "System/Engine.u").c_str(), 0);
#endif
  auto r = check();
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), kFilesMissing));
  EXPECT_TRUE(r.error().Message().starts_with("required game files are missing: System/Engine.u could not be read: "))
      << r.error().Message();
}

TEST_F(Client, MissingInputsAreReported) {
  // List is left null. It is checked before the published list, so its message wins when both are
  // absent.
  EXPECT_EQ(CheckFileGuard(Context::Background(), {.Root = dir.path(), .Published = &published}).error().Message(),
            "fileguard: no list was loaded");
  const std::string noList = "fileguard: the published file list is not available, so there is nothing to verify against";
  EXPECT_EQ(CheckFileGuard(Context::Background(), {.Root = dir.path(), .List = &list}).error().Message(), noList);
  // A published list without entries is treated like none at all; otherwise the first matched file
  // would be blamed for not being part of the version.
  manifest::FileList empty;
  EXPECT_EQ(
      CheckFileGuard(Context::Background(), {.Root = dir.path(), .List = &list, .Published = &empty}).error().Message(),
      noList);
}

TEST_F(Client, CancelledCheckEndsWithTheTokensError) {
  WriteFile(dir / "System/Core.u", "core PACKAGE");  // would fail if it were hashed
  auto [cancelled, cancel] = Context::WithCancel(Context::Background());
  // Cancelled before the check begins, so the outcome does not depend on timing; the zero timeout
  // below likewise has expired from the start.
  cancel();
  auto [expired, unused] = Context::WithTimeout(Context::Background(), std::chrono::nanoseconds(0));
  struct Case {
    Context ctx;
    Error expected;
  };
  for (const Case& c : {Case{cancelled, kCancelled}, Case{expired, kDeadlineExceeded}}) {
    auto r = check(2, c.ctx);
    ASSERT_FALSE(r);
    EXPECT_TRUE(Is(r.error(), c.expected)) << r.error().Message();
    // A stopped check says nothing about the files. The token's error is returned before any hash
    // result is counted, so a caller that looks for kFilesMissing does not take a cancellation for
    // a damaged client.
    EXPECT_FALSE(Is(r.error(), kFilesMissing));
  }
}

}  // namespace
}  // namespace vxo::game
