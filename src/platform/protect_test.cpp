/*
 * Checks that sealed data opens again only with the same secret, entropy and bytes, and that the
 * secret's file is created once, kept private and never replaced when refused. The fixture points
 * XDG_DATA_HOME at an empty temporary folder, so the first ProtectForUser in a test creates the
 * secret there and later calls read it. Changing that variable stands for changing user, and
 * forked children stand for launchers started together.
 */
#include "platform/protect.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vxo::platform {
namespace {

const std::string kEntropy = "0123456789abcdef0123456789ABCDEF";

// Points the user's data folder at a temporary folder for one test.
class Protect : public ::testing::Test {
 protected:
  // Members are constructed before this body runs, so the folder already exists when the variable
  // is set to it.
  Protect() { UseDataHome(home.path()); }
  ~Protect() override { ::unsetenv("XDG_DATA_HOME"); }
  static void UseDataHome(const std::string& dir) { ::setenv("XDG_DATA_HOME", dir.c_str(), 1); }
  std::string KeyFile() const { return home / "VXOstrel/user.key"; }

  testing::TempDir home;
};

mode_t modeOf(const std::string& path) {
  // Zeroed so that a failed stat yields mode 0, which matches none of the expected modes.
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST_F(Protect, RoundTripsWithAFreshNonceEachTime) {
  // The explicit length keeps the NUL in the last sample, which a plain C string would end at.
  for (std::string data : {std::string("a Quick Login key of 32 bytes..."), std::string(), std::string("\0\xff", 2)}) {
    auto first = ProtectForUser(data, kEntropy);
    auto second = ProtectForUser(data, kEntropy);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    if (data.empty()) {
      EXPECT_EQ(first->find('\x01'), 0u) << "the format's version comes first";
    }
    // Only a long sample can be looked for: two bytes turn up in random bytes by chance.
    if (data.size() >= 16) {
      EXPECT_EQ(first->find(data), std::string::npos) << "stored in the clear";
    }
    for (const std::string& blob : {*first, *second}) {
      auto back = UnprotectForUser(blob, kEntropy);
      ASSERT_TRUE(back) << back.error().Message();
      EXPECT_EQ(*back, data);
    }
  }
}

TEST_F(Protect, TheSecretIsCreatedOnceForItsOwnerAlone) {
  std::string data = "secret";
  auto blob = ProtectForUser(data, kEntropy);
  ASSERT_TRUE(blob) << blob.error().Message();
  EXPECT_EQ(modeOf(KeyFile()), 0600u);
  EXPECT_EQ(modeOf(home / "VXOstrel"), 0700u);
  std::string secret = testing::ReadFile(KeyFile());
  EXPECT_EQ(secret.size(), 32u);
  ASSERT_TRUE(ProtectForUser(data, kEntropy));
  EXPECT_EQ(testing::ReadFile(KeyFile()), secret);
  // The folder may hold one entry, user.key itself.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home / "VXOstrel"), {}), 1) << "a temporary file was left";
}

TEST_F(Protect, OpeningFailsForAnythingButTheSameUserEntropyAndBytes) {
  auto sealed = ProtectForUser("secret", kEntropy);
  ASSERT_TRUE(sealed);
  const std::string& blob = *sealed;
  struct Case {
    std::string name, blob, entropy;
  };
  std::vector<Case> cases = {
      {"other entropy", blob, "1123456789abcdef0123456789ABCDEF"},
      {"no entropy", blob, ""},
      {"empty blob", "", kEntropy},
      {"shorter than a header and tag", blob.substr(0, 28), kEntropy},
      {"cut short", blob.substr(0, blob.size() - 1), kEntropy},
  };
  // The offsets follow the blob's layout: the version at 0, the nonce from 1 to 12, the ciphertext
  // from 13, and the tag at the end.
  for (size_t at : {size_t{0}, size_t{1}, size_t{13}, blob.size() - 1}) {  // version, nonce, ciphertext, tag
    std::string flipped = blob;
    // XOR with 0x20 flips one bit, so the byte differs whatever its random value was.
    flipped[at] ^= 0x20;
    cases.push_back({"flipped byte " + std::to_string(at), flipped, kEntropy});
  }
  for (const Case& c : cases) {
    auto opened = UnprotectForUser(c.blob, c.entropy);
    EXPECT_FALSE(opened) << c.name;
    if (!opened) {
      EXPECT_TRUE(opened.error().Message().starts_with("protect: ")) << opened.error().Message();
    }
  }

  // Another user has a secret of their own.
  testing::TempDir otherHome;
  UseDataHome(otherHome.path());
  // This check must come before the next ProtectForUser, which creates a secret in the new folder;
  // after it, the same blob is tried against a secret that exists but differs.
  auto other = UnprotectForUser(blob, kEntropy);
  EXPECT_FALSE(other) << "opened without any secret";
  ASSERT_TRUE(ProtectForUser("theirs", kEntropy));
  EXPECT_FALSE(UnprotectForUser(blob, kEntropy)) << "opened with another user's secret";
}

TEST_F(Protect, RefusesASecretThatIsNotPrivateOrHasTheWrongSize) {
  ASSERT_TRUE(ProtectForUser("x", kEntropy));
  std::string secret = testing::ReadFile(KeyFile());
  struct Case {
    const char* name;
    std::string content;
    mode_t mode;
  };
  for (const Case& c : {Case{"readable by the group", secret, 0640}, Case{"writable by others", secret, 0602},
                        Case{"short", secret.substr(0, 31), 0600}, Case{"long", secret + "x", 0600}}) {
    // Each case sets both content and mode, so nothing carries over from the case before. The mode
    // comes second because writing to an existing file leaves its mode alone.
    testing::WriteFile(KeyFile(), c.content);
    ::chmod(KeyFile().c_str(), c.mode);
    auto blob = ProtectForUser("x", kEntropy);
    EXPECT_FALSE(blob) << c.name;
    // Replacing a refused secret would make everything sealed with it impossible to open.
    EXPECT_EQ(testing::ReadFile(KeyFile()), c.content) << c.name << ": the secret was replaced";
  }
}

// Processes that find no secret at the same moment end up sharing one.
TEST_F(Protect, ConcurrentFirstUsesShareOneSecret) {
  constexpr int kProcesses = 4;
  // The pipe is a starting gate: nothing is written to it, and the children's reads return only
  // when the last write end is closed. Each child therefore closes its own copy first, and the
  // parent closes its copy after the last fork.
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(gate[1]);
      char c;
      (void)!::read(gate[0], &c, 1);
      // Each child leaves through _exit, so it does not run the fixture's destructors, which
      // belong to the parent's run of the test.
      auto blob = ProtectForUser("from " + std::to_string(i), kEntropy);
      if (blob) testing::WriteFile(home / ("blob" + std::to_string(i)), *blob);
      ::_exit(blob ? 0 : 1);
    }
    children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The parent opens all four blobs with the one secret left on disk, so a child that had sealed
  // with a secret of its own would show up here as "?".
  for (int i = 0; i < kProcesses; ++i) {
    auto back = UnprotectForUser(testing::ReadFile(home / ("blob" + std::to_string(i))), kEntropy);
    EXPECT_EQ(back.value_or("?"), "from " + std::to_string(i));
  }
}

}  // namespace
}  // namespace vxo::platform
