// The Linux store: one SQLite database per user, its folder, its failures and its writers.
#include "platform/registry.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "base/fmt.h"
#include "support/temp_dir.h"

namespace vxo::platform::registry {
namespace {

constexpr std::string_view kLauncher = "Software\\VXOstrel\\Launcher";

// Opens a key or ends the test process. ASSERT macros return from void functions only, and there
// is no key to return after a failure, so this records the message and aborts.
Key mustOpen(const std::string& db, std::string_view path, Access access, bool create = true) {
  auto key = Key::Open(db, path, access, create);
  if (!key) {
    ADD_FAILURE() << key.error().Message();
    std::abort();
  }
  return std::move(*key);
}

mode_t modeOf(const std::string& path) {
  // Zeroed first, so a path that cannot be read shows as mode 0 and fails the comparison with
  // 0700.
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// A process of its own that reports what went wrong as text ("" when nothing did).
// With `ordinaryUser` a root test process gives up root in the child, since root
// ignores the file permissions that some tests are about.
class Child {
 public:
  // Forks at once and runs body in the child, whose returned text goes through a pipe to Wait. The
  // child leaves by _exit, so it does not run the parent's destructors, such as those that clean
  // up temporary folders. The parent closes its write end before returning; otherwise a Child
  // forked later would inherit it and hold back the end of this one's report.
  explicit Child(const std::function<std::string()>& body, bool ordinaryUser = false) {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      std::string report;
      if (ordinaryUser && ::geteuid() == 0) {
        uid_t uid = nobody();
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. The uid number also serves as the group id, as in the chown of the read-only
        // test.
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) report = "cannot give up root";
      }
      if (report.empty()) report = body();
      (void)!::write(fds[1], report.data(), report.size());
      ::_exit(0);
    }
    ::close(fds[1]);
    out_ = fds[0];
  }

  // Call once, as it closes the pipe and reaps the child. It reads to the end before waiting,
  // because a child with a report larger than the pipe's buffer would otherwise block in write
  // while the parent waits for it to exit.
  std::string Wait() {
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = ::read(out_, buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
    ::close(out_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // A crash before the write leaves an empty report, which would look like success without this
    // check.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += "the child process failed";
    return report;
  }

  static uid_t nobody() {
    const passwd* pw = ::getpwnam("nobody");
    return pw ? pw->pw_uid : 65534;
  }

 private:
  pid_t pid_;
  int out_;
};

// One line per failed expectation, for reports of child processes.
struct Report {
  // Expectations that fail in a forked child are recorded in that child's copy of the test state,
  // so the parent learns of them only through this text.
  std::string text;
  void Expect(bool ok, std::string_view what) {
    if (!ok) text += std::string(what) + "\n";
  }
};

TEST(Registry, OpenWithCreateMakesTheDatabaseThenReopens) {
  testing::TempDir tmp;
  std::string db = tmp / "config/VXOstrel/registry.db";
  {
    // The inner block closes this key, so the checks below read what was stored in the file
    // through new connections.
    Key key = mustOpen(db, kLauncher, Access::Set);
    ASSERT_TRUE(key.SetText("Language", "ru"));
  }
  EXPECT_EQ(modeOf(tmp / "config/VXOstrel"), 0700u);
  EXPECT_EQ(modeOf(tmp / "config"), 0700u);
  Key again = mustOpen(db, kLauncher, Access::Query, false);
  EXPECT_EQ(again.GetText("Language").value_or("?"), "ru");
  // The parents were created with the key; a second create leaves it as it was.
  EXPECT_TRUE(Key::Open(db, "Software\\VXOstrel", Access::Query, false));
  Key created = mustOpen(db, kLauncher, Access::Query, true);
  EXPECT_EQ(created.GetText("Language").value_or("?"), "ru");
}

TEST(Registry, OpeningWithoutCreateMakesNoDatabase) {
  testing::TempDir tmp;
  std::string db = tmp / "registry.db";
  auto noDatabase = Key::Open(db, kLauncher, Access::Query, false);
  ASSERT_FALSE(noDatabase);
  EXPECT_TRUE(Is(noDatabase.error(), kNotFound)) << noDatabase.error().Message();
  // The error alone would not show this, since opening could leave an empty database file behind
  // and still report a missing key.
  EXPECT_FALSE(std::filesystem::exists(db)) << "opening without create made the database";
}

TEST(Registry, DefaultPathFollowsTheConfigFolder) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // Copied because setenv may invalidate the strings getenv returned. Afterwards the two pointers
  // serve only to tell an unset variable from an empty one.
  std::string savedConfig = config ? config : "", savedHome = home ? home : "";
  ::setenv("HOME", "/home/player", 1);
  struct Case {
    const char* config;
    std::string want;
  };
  // An empty or relative XDG_CONFIG_HOME is ignored in favour of .config under HOME.
  for (const Case& c : {Case{"/cfg", "/cfg/VXOstrel/registry.db"}, Case{"", "/home/player/.config/VXOstrel/registry.db"},
                        Case{"relative/cfg", "/home/player/.config/VXOstrel/registry.db"}}) {
    ::setenv("XDG_CONFIG_HOME", c.config, 1);
    // EXPECT rather than ASSERT, so that a failure still reaches the lines that restore the
    // environment.
    EXPECT_EQ(DefaultPath().value_or("(failed)"), c.want) << c.config;
  }
  config ? ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
  home ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");
}

TEST(Registry, UnusableDatabasesAreErrors) {
  testing::TempDir tmp;
  testing::WriteFile(tmp / "garbage.db", std::string(4096, 'x'));
  testing::WriteFile(tmp / "file", "a file where a folder should be");
  std::filesystem::create_directory(tmp / "folder.db");
  struct Case {
    std::string db, message;
  };
  const Case cases[] = {
      {tmp / "garbage.db", "file is not a database"},
      {tmp / "file/registry.db", "registry: opening " + tmp / "file/registry.db"},
      {tmp / "folder.db", "unable to open database file"},
  };
  for (const Case& c : cases) {
    for (Access access : {Access::Query, Access::Set}) {
      for (bool create : {false, true}) {
        auto key = Key::Open(c.db, kLauncher, access, create);
        ASSERT_FALSE(key) << c.db;
        EXPECT_NE(key.error().Message().find(c.message), std::string::npos) << key.error().Message();
        EXPECT_TRUE(key.error().Message().starts_with("registry: ")) << key.error().Message();
      }
    }
  }
  // None of the four opens, including those with create, may have overwritten a file that is not a
  // database.
  EXPECT_EQ(testing::ReadFile(tmp / "garbage.db"), std::string(4096, 'x'));
}

// A database that this user may read but not change: reads work, writes are errors.
TEST(Registry, ReadOnlyDatabaseReadsButRefusesWrites) {
  testing::TempDir tmp;
  if (::geteuid() == 0) {
    // The child gives up root, so it must own the folder to create its database there.
    ASSERT_EQ(::chown(tmp.path().c_str(), Child::nobody(), Child::nobody()), 0);
  }
  struct Case {
    const char* name;
    bool lockFile, lockFolder;
  };
  for (Case c : {Case{"file", true, false}, Case{"folder", false, true}, Case{"both", true, true}}) {
    // Characters that a file URI would read differently are part of the name.
    std::string dir = tmp / (std::string("read-only %3F?#") + c.name), db = dir + "/registry.db";
    Child child(
        [&] {
          Report report;
          {
            // Closing the last connection moves the write-ahead log into the main file and removes
            // it. The value is then in the database itself before the permissions change, which
            // the read as an unchanging file depends on.
            auto key = Key::Open(db, kLauncher, Access::Set, true);
            if (!key) return "preparing: " + key.error().Message();
            report.Expect(key->SetText("Language", "ru").has_value(), "first write failed");
          }
          if (c.lockFile) ::chmod(db.c_str(), 0444);
          if (c.lockFolder) ::chmod(dir.c_str(), 0555);
          for (bool create : {false, true}) {
            auto r = Key::Open(db, kLauncher, Access::Query, create);
            report.Expect(r && r->GetText("Language").value_or("?") == "ru",
                          Sprintf("read (create %t): %s", create, r ? "wrong value" : r.error().Message()));
          }
          // Two outcomes are accepted: the open itself fails, or it succeeds and the write is
          // refused with an error naming the value.
          if (auto w = Key::Open(db, kLauncher, Access::Set, true)) {
            auto set = w->SetText("Language", "en");
            report.Expect(!set, "a write to a read-only database succeeded");
            if (!set) report.Expect(set.error().Message().starts_with("registry: writing \"Language\""), set.error().Message());
          }
          report.Expect(!Key::Open(db, "Software\\Other", Access::Set, true), "a key was created");
          ::chmod(dir.c_str(), 0700);
          ::chmod(db.c_str(), 0600);
          // Read again with the permissions restored, so that "ru" here shows that neither attempt
          // above changed the stored data.
          auto after = Key::Open(db, kLauncher, Access::Query, false);
          report.Expect(after && after->GetText("Language").value_or("?") == "ru", "the value changed");
          return report.text;
        },
        true);
    EXPECT_EQ(child.Wait(), "") << c.name;
  }
}

// Two launchers write to the same key at once, each opening the key for every write
// as the launcher does, on a database that neither has created yet.
TEST(Registry, ConcurrentWritersLoseNothing) {
  testing::TempDir tmp;
  std::string db = tmp / "VXOstrel/registry.db";
  // Each writer stores 200 names of its own, a0 to a199 or b0 to b199, so a lost write shows as a
  // missing value. Both also overwrite "Last".
  constexpr int kWrites = 200;
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  auto writer = [&](const char* prefix) {
    return [&, prefix] {
      ::close(gate[1]);
      // The read returns only when no process holds the write end any more. Each child therefore
      // closes its inherited copy first, and the parent closes its own after both forks.
      char c;
      (void)!::read(gate[0], &c, 1);  // both start when the gate closes
      std::string firstError;
      int failed = 0;
      for (int i = 0; i < kWrites; ++i) {
        auto key = Key::Open(db, kLauncher, Access::Set, true);
        // A failed open is carried into set and last, so the round counts as one failure with the
        // open's message.
        auto set = key ? key->SetQword(Sprintf("%s%d", prefix, i), i) : Result<void>(Fail(key.error()));
        auto last = key ? key->SetText("Last", prefix) : set;
        if (set && last) continue;
        if (failed++ == 0) firstError = (set ? last : set).error().Message();
      }
      return failed ? Sprintf("%d failed writes, the first: %s", failed, firstError) : "";
    };
  };
  Child a(writer("a")), b(writer("b"));
  ::close(gate[0]);
  ::close(gate[1]);
  EXPECT_EQ(a.Wait(), "");
  EXPECT_EQ(b.Wait(), "");

  Key key = mustOpen(db, kLauncher, Access::Query, false);
  int missing = 0;
  for (const char* prefix : {"a", "b"}) {
    // The fallback of all one bits matches no i from 0 to 199, so a lost value counts as missing,
    // just as a wrong one does.
    for (int i = 0; i < kWrites; ++i) missing += key.GetInteger(Sprintf("%s%d", prefix, i)).value_or(~0ull) != uint64_t(i);
  }
  EXPECT_EQ(missing, 0);
  std::string last = key.GetText("Last").value_or("?");
  // Which writer finishes last is a matter of timing, so either text is right; anything else means
  // a damaged or lost value.
  EXPECT_TRUE(last == "a" || last == "b") << last;
}

}  // namespace
}  // namespace vxo::platform::registry
