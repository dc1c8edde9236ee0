/*
 * Checks in real folders that a temporary file either takes its target's name with all its bytes
 * or goes away, and that a kept one lasts from one attempt to the next. A fixture opens a fresh
 * directory as a Folder; the tests make files in it, write, commit or drop them, and then compare
 * the names and bytes left behind. Many of them use an inner block, because the destructor must
 * have run before the folder is listed. The retry on a lock is tested without files, from a
 * scripted list of failures. Where the system cannot make links or keep notes, those checks are
 * left out.
 */
#include "platform/temp_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "platform/native_path.h"
#include "support/links.h"
#include "support/temp_dir.h"

namespace vxo::platform {
namespace {

using std::chrono::milliseconds;
namespace fs = std::filesystem;

#ifdef _WIN32
// A constant rather than more #ifdefs, so both branches of the checks below are compiled on both
// systems.
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// A folder to work in, open as a platform::Folder.
class TempFileTest : public ::testing::Test {
 protected:
  TempFileTest() : tree(*Tree::Open(dir.path())), folder(*tree.OpenFolder(".", false)) {}

  // Lists hidden names as well, so a temporary file left behind shows up. A set makes the order of
  // the listing irrelevant.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    return names;
  }
  // The temporary name is built from "t" whatever the target is. The file keeps a pointer to the
  // fixture's `folder`, which outlives every file made in a test body.
  Result<TempFile> Make(const std::string& target) {
    return TempFile::Create(folder, target, [] { return HiddenTempName("t"); });
  }
  // Does not follow a link, so a link at the name is seen as a link and not as the file it leads
  // to.
  fs::file_status StatusOf(const std::string& name) const { return fs::symlink_status(FsPath(dir / name)); }
  // Linux: exactly the mode asked for. Windows: permissions change no access list, and
  // none of them makes the file read-only.
  void ExpectMode(const std::string& name, fs::perms mode) const {
    const fs::perms got = StatusOf(name).permissions();
    if (kWindows) {
      EXPECT_NE(got & fs::perms::owner_write, fs::perms::none) << name;
    } else {
      EXPECT_EQ(got & fs::perms::mask, mode) << name;
    }
  }
  // A symbolic link, or false where the system cannot make one (Wine).
  bool Link(const std::string& target, const std::string& at) {
    std::string why;
    const bool made = testing::MakeSymlink(target, at, false, why);
    if (!made) std::cerr << "no link at " << at << ": " << why << "\n";
    return made;
  }

  // The order of these three matters: the constructor opens `tree` from `dir` and `folder` from
  // `tree`. They are destroyed the other way round, so both are gone before the directory object.
  testing::TempDir dir;
  Tree tree;
  Folder folder;
};

TEST_F(TempFileTest, IsRemovedOnEveryWayOutButACommit) {
  struct Case {
    const char* name;
    std::function<void(TempFile&)> leave;
  } cases[] = {
      {"dropped after writing", [](TempFile& t) { ASSERT_TRUE(t.Write("half")); }},
      {"dropped after a failed write",
       [](TempFile& t) {
         // Close gives the descriptor up, so the write that follows has no file to go to. The file
         // itself is still there and still has to be removed.
         ASSERT_TRUE(t.Close());
         EXPECT_FALSE(t.Write("late"));
       }},
      {"moved into another that is dropped", [](TempFile& t) { TempFile other = std::move(t); }},
      {"replaced by assigning another",
       [&](TempFile& t) {
         auto other = Make("b");
         ASSERT_TRUE(other);
         // The assignment must remove the first temporary file at once. The second then belongs to
         // `t` and goes when the block ends, while `other` no longer owns anything.
         t = std::move(*other);
       }},
      {"a refused commit",
       [&](TempFile& t) {
         testing::WriteFile(dir / "a", "kept");
         EXPECT_FALSE(t.Commit({.existing = Existing::Refuse}));
       }},
  };
  for (const Case& c : cases) {
    {
      auto t = Make("a");
      ASSERT_TRUE(t) << t.error().Message();
      // Exactly one name, the temporary file: creating it must not touch the target. This relies
      // on the folder being empty at the start of each case.
      ASSERT_EQ(Names().size(), 1u) << c.name;
      c.leave(*t);
    }
    std::set<std::string> left = Names();
    // Only the refused commit leaves an "a", the target it was not allowed to replace; in the
    // other cases there is nothing to erase.
    left.erase("a");
    EXPECT_EQ(left, std::set<std::string>{}) << c.name;
    // Does nothing when "a" is missing, and otherwise empties the folder for the next case.
    fs::remove(dir / "a");
  }
}

TEST_F(TempFileTest, CommitReplacesTheTargetWithTheWholeFile) {
  for (Existing existing : {Existing::Replace, Existing::Force}) {
    for (bool durable : {false, true}) {
      testing::WriteFile(dir / "a", "old content");
      // The overload that takes a path opens the folder itself, so the file owns it; the other
      // tests mostly borrow the fixture's.
      auto t = TempFile::Create(dir / "a", Permissions::OwnerOnly);
      ASSERT_TRUE(t) << t.error().Message();
      ASSERT_TRUE(t->Write("new "));
      ASSERT_TRUE(t->Write("content"));
      EXPECT_EQ(testing::ReadFile(dir / "a"), "old content") << "replaced before the commit";
      auto waited = t->Commit({.existing = existing, .durable = durable});
      ASSERT_TRUE(waited) << waited.error().Message();
      // No waits were passed, so a successful commit can only report zero.
      EXPECT_EQ(waited->count(), 0);
      EXPECT_EQ(testing::ReadFile(dir / "a"), "new content");
      // The mode is the one the temporary file was created with and came along with the rename;
      // that of the replaced file plays no part.
      ExpectMode("a", fs::perms::owner_read | fs::perms::owner_write);
      EXPECT_EQ(Names(), std::set<std::string>{"a"});
    }
  }
}

TEST_F(TempFileTest, RefuseLeavesAnExistingTargetAsItIs) {
  // The link leads to nothing on purpose. A check that followed it would find no file and let the
  // commit go ahead, while Refuse must count the link itself as an existing target.
  const bool linked = Link("nowhere", dir / "link");
  testing::WriteFile(dir / "file", "first");
  for (std::string target : {"file", "link"}) {
    if (target == "link" && !linked) continue;
    auto t = Make(target);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->Write("second"));
    auto r = t->Commit({.existing = Existing::Refuse, .durable = true});
    ASSERT_FALSE(r) << target;
    EXPECT_EQ(FsErrorOf(r.error()), FsError::Exists) << r.error().Message();
  }
  EXPECT_EQ(testing::ReadFile(dir / "file"), "first");
  if (linked) {
    EXPECT_EQ(fs::read_symlink(dir / "link"), "nowhere");
  }

  auto fresh = Make("new");
  ASSERT_TRUE(fresh && fresh->Write("made"));
  ASSERT_TRUE(fresh->Commit({.existing = Existing::Refuse}));
  EXPECT_EQ(testing::ReadFile(dir / "new"), "made");
  if (linked) {
    // The refused files were dropped at the end of their rounds and the committed one was renamed,
    // so no temporary name may be left.
    EXPECT_EQ(Names(), (std::set<std::string>{"file", "link", "new"}));
  }
}

TEST_F(TempFileTest, ALinkAtTheTargetIsReplacedNeverWrittenThrough) {
  testing::TempDir outside;
  testing::WriteFile(outside / "victim", "theirs");
  for (Existing existing : {Existing::Replace, Existing::Force}) {
    // Removes the link itself, not what it leads to. In the second round it clears the regular
    // file that the first commit put there.
    fs::remove(dir / "a");
    if (!Link(outside / "victim", dir / "a")) GTEST_SKIP() << "no link can be made here";
    auto t = Make("a");
    ASSERT_TRUE(t && t->Write("ours"));
    ASSERT_TRUE(t->Commit({.existing = existing}));
    // StatusOf does not follow links. A check that did would also pass if the link were still
    // there, since the victim is a regular file too.
    EXPECT_TRUE(fs::is_regular_file(StatusOf("a")));
    EXPECT_EQ(testing::ReadFile(dir / "a"), "ours");
    EXPECT_EQ(testing::ReadFile(outside / "victim"), "theirs");
  }
}

TEST_F(TempFileTest, AFolderAtTheTargetStaysAndFailsTheCommit) {
  for (Existing existing : {Existing::Replace, Existing::Force}) {
    // In the second round the folder is still there, and creating it again is harmless.
    fs::create_directory(dir / "a");
    {
      auto t = Make("a");
      ASSERT_TRUE(t);
      auto r = t->Commit({.existing = existing});
      ASSERT_FALSE(r);
      EXPECT_EQ(FsErrorOf(r.error()), FsError::IsFolder) << r.error().Message();
      // This holds under Force as well: IsFolder is neither a denial nor Exists, so moveOnce tries
      // to remove the target and, when that fails, returns the rename's failure.
      EXPECT_TRUE(r.error().Message().starts_with("rename " + dir.path() + "/" + t->Name())) << r.error().Message();
    }
    EXPECT_TRUE(fs::is_directory(dir / "a"));
    EXPECT_EQ(Names(), std::set<std::string>{"a"});
  }
}

// A name kept for the file: what an earlier attempt left there is taken over or cleared.
TEST_F(TempFileTest, ReuseTakesOverALeftoverAndClearsWhatIsInTheWay) {
  // Longer than what is written later: if the leftover were not emptied, "new" over these 16 bytes
  // would give "newle and longer".
  testing::WriteFile(dir / "a.tmp", "stale and longer");
  // Wider than the permissions asked for below. A mode given at creation does not affect a file
  // that already exists, so Reuse has to set it explicitly.
  fs::permissions(FsPath(dir / "a.tmp"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                             fs::perms::others_read);
  auto t = TempFile::Reuse(dir / "a", "a.tmp", Permissions::OwnerOnly);
  ASSERT_TRUE(t) << t.error().Message();
  ExpectMode("a.tmp", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(t->Write("new"));
  ASSERT_TRUE(t->Commit());
  EXPECT_EQ(testing::ReadFile(dir / "a"), "new");
  EXPECT_EQ(Names(), std::set<std::string>{"a"});

  testing::TempDir outside;
  testing::WriteFile(outside / "victim", "theirs");
  struct Case {
    const char* name;
    std::function<bool()> place;
    FsError kind;
  } cases[] = {
      {"a folder", [&] { return fs::create_directory(dir / "a.tmp"); }, FsError::IsFolder},
      {"a link", [&] { return Link(outside / "victim", dir / "a.tmp"); }, FsError::Loop},
  };
  for (const Case& c : cases) {
    if (!c.place()) continue;
    auto r = TempFile::Reuse(dir / "a", "a.tmp", Permissions::OwnerOnly);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(FsErrorOf(r.error()), c.kind) << r.error().Message();
    // The slash binds tighter than the plus, so the path including its ": " is joined first and
    // "open " is put in front of it.
    EXPECT_TRUE(r.error().Message().starts_with("open " + dir / "a.tmp: ")) << r.error().Message();
    EXPECT_EQ(Names(), std::set<std::string>{"a"}) << c.name << " was left in the way";
    // The attempt after the failed one must succeed. Its result is dropped at once and a.tmp with
    // it, which leaves the name free for the next case.
    EXPECT_TRUE(TempFile::Reuse(dir / "a", "a.tmp", Permissions::OwnerOnly)) << c.name;
  }
  EXPECT_EQ(testing::ReadFile(outside / "victim"), "theirs");
}

// A file kept from one attempt to the next: dropped, it stays with its bytes and note;
// taken up again, writing goes on at its end; Remove ends it; what is in the way goes.
TEST_F(TempFileTest, ResumeKeepsTheFileBetweenAttempts) {
  {
    auto t = TempFile::Resume(folder, "a", "a.part");
    ASSERT_TRUE(t) << t.error().Message();
    ASSERT_TRUE(t->Write("first "));
    t->SetNote("source\n\"v1\"");
    // Both marks, that the file is live and that it is kept, have to travel with the move.
    // Otherwise `moved` would remove the file on its way out, or the emptied `*t` would act on it
    // too.
    TempFile moved = std::move(*t);  // dropped after a move: still kept
  }
  EXPECT_EQ(testing::ReadFile(dir / "a.part"), "first ");
  {
    auto t = TempFile::Resume(folder, "a", "a.part");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Size().value_or(-1), 6);
    // Linux: an extended attribute. Windows: a named stream, where the volume keeps them
    // (NTFS; Wine's folders keep none, and the part is continued without its note).
    const std::string note = t->Note();
    if (kWindows && note.empty()) {
      std::cerr << "this volume keeps no notes\n";
    } else {
      EXPECT_EQ(note, "source\n\"v1\"");
    }
    std::string back;
    ASSERT_TRUE(t->ReadBack([&](std::string_view b) -> Result<void> {
      back.append(b);
      return {};
    }));
    EXPECT_EQ(back, "first ");
    // The write must land at the end although ReadBack has just read from the first byte. That
    // gives the 12 bytes "first second", cut to "first", and the next write must follow the cut:
    // "first!".
    ASSERT_TRUE(t->Write("second"));
    ASSERT_TRUE(t->Truncate(5));
    ASSERT_TRUE(t->Write("!"));
    ASSERT_TRUE(t->Commit());
  }
  EXPECT_EQ(testing::ReadFile(dir / "a"), "first!");
  {
    // The commit renamed a.part away, so this makes a new one. Remove must delete it even though
    // merely dropping it would keep it.
    auto t = TempFile::Resume(folder, "a", "a.part");
    ASSERT_TRUE(t);
    t->Remove();
  }
  EXPECT_EQ(Names(), std::set<std::string>{"a"});

  testing::TempDir outside;
  testing::WriteFile(outside / "victim", "theirs");
  for (auto place : std::initializer_list<std::function<bool()>>{
           [&] { return fs::create_directory(dir / "a.part"); },
           [&] { return Link(outside / "victim", dir / "a.part"); },
#ifndef _WIN32
           [&] { return ::mkfifo((dir / "a.part").c_str(), 0644) == 0; },  // no FIFO in a Windows folder
#endif
       }) {
    if (!place()) continue;
    // The failed attempt must also clear the name. A FIFO is a special case, because a plain
    // write-only open of one blocks until a reader comes, so a wrong way of opening it could hang
    // the test.
    EXPECT_FALSE(TempFile::Resume(folder, "a", "a.part"));
    EXPECT_EQ(Names(), std::set<std::string>{"a"}) << "left in the way";
  }
  EXPECT_EQ(testing::ReadFile(outside / "victim"), "theirs");
}

TEST(RetryWhileLocked, WaitsOutALockAndReportsTheTimeWaited) {
  // Three waits allow at most four attempts. Locked twice and then free means waits of 1 and 2 ms,
  // three attempts and 3 ms reported.
  const std::vector<milliseconds> waits = {milliseconds(1), milliseconds(2), milliseconds(4)};
  struct Case {
    const char* name;
    std::vector<int> failures;  // errno of each failing attempt before one that succeeds
    int attempts;
    long waited;  // -1: fails
    int errnum;
  } cases[] = {
      {"free at once", {}, 1, 0, 0},
      {"locked, then free", {ETXTBSY, EBUSY}, 3, 3, 0},
      {"locked past every wait", {EBUSY, EBUSY, EBUSY, EBUSY, EBUSY}, 4, -1, EBUSY},
      {"another failure is final", {EACCES}, 1, -1, EACCES},
      {"locked, then another failure", {ETXTBSY, ENOENT}, 2, -1, ENOENT},
  };
  for (const Case& c : cases) {
    int attempts = 0;
    auto r = RetryWhileLocked(
        [&]() -> Result<void> {
          // `attempts` goes up within the comparison, so below it is already one past this
          // attempt's place in the list. When the list is used up, the attempt succeeds.
          if (attempts++ == static_cast<int>(c.failures.size())) return {};
          return Fail(ErrnoError("rename a", c.failures[attempts - 1]));
        },
        waits);
    EXPECT_EQ(attempts, c.attempts) << c.name;
    if (c.waited >= 0) {
      ASSERT_TRUE(r) << c.name;
      // Exact equality works because the function adds up the waits it was given and does not read
      // a clock.
      EXPECT_EQ(r->count(), c.waited) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(ErrnoOf(r.error()), c.errnum) << c.name;
    }
  }
}

TEST_F(TempFileTest, ALongTargetGetsATemporaryNameThatFits) {
  // As long as a file name may be, so the target itself is valid but leaves no room for the
  // additions. The wide one below has 254 bytes, and its cut falls inside a character.
  const std::string ascii(255, 'n');
  std::string wide;
  for (int i = 0; i < 127; ++i) wide += "\xc3\xa9";  // é: the cut must not split one
  for (const std::string& target : {ascii, wide}) {
    std::string name = HiddenTempName(target);
    EXPECT_LE(name.size(), 255u);
    // Takes off the leading dot and the 11 bytes at the end, which leaves the part of the target
    // that was kept: 243 bytes of the ASCII name, 242 of the wide one.
    std::string kept = name.substr(1, name.size() - 1 - std::string_view(".tmp-XXXXXX").size());
    EXPECT_TRUE(target.starts_with(kept));
    // Looks at the first byte that was dropped: if it continued a character, the kept part would
    // end in half of one.
    EXPECT_NE(static_cast<unsigned char>(target[kept.size()]) & 0xC0, 0x80) << "a character was split";

    auto t = TempFile::Create(dir / target);
    ASSERT_TRUE(t) << t.error().Message();
    ASSERT_TRUE(t->Write("long"));
    auto committed = t->Commit();
    ASSERT_TRUE(committed) << committed.error().Message();
    EXPECT_EQ(ReadFile(dir / target).value_or(""), "long");
  }
  EXPECT_EQ(FitName("short", 16), "short");
  // 255 less the 16 bytes to be added leaves 239.
  EXPECT_EQ(FitName(ascii, 16), std::string(239, 'n'));
}

}  // namespace
}  // namespace vxo::platform
