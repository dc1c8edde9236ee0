// The Linux lock: a lock file held with flock in the runtime folder.
#include "platform/instance.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vxo::platform {
namespace {

// Points the runtime folder at a temporary folder for one test.
struct RuntimeDir {
  RuntimeDir() { setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1); }
  ~RuntimeDir() { unsetenv("XDG_RUNTIME_DIR"); }
  testing::TempDir dir;
};

// Whether a separate process may proceed with the lock of `folder`.
bool otherProcessProceeds(const std::string& folder) {
  pid_t pid = fork();
  if (pid == 0) {
    Claim c = ClaimSingleInstance(folder);
    _exit(c.proceed ? (c.instance ? 0 : 2) : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 2) << "proceeded without holding the lock";
  return WEXITSTATUS(status) == 0;
}

TEST(Instance, OneProcessPerFolder) {
  RuntimeDir runtime;
  Claim first = ClaimSingleInstance("/games/vx");
  ASSERT_TRUE(first.proceed);
  ASSERT_FALSE(first.error) << first.error->Message();
  ASSERT_TRUE(first.instance);
  EXPECT_TRUE(std::filesystem::exists(runtime.dir / "VXOstrelLauncher-f2f6d031a3e4fa69.lock"));

  EXPECT_FALSE(otherProcessProceeds("/games/vx"));
  EXPECT_FALSE(otherProcessProceeds("/Games/VX/"));
  EXPECT_TRUE(otherProcessProceeds("/games/other"));

  first.instance->Release();
  first.instance->Release();
  EXPECT_TRUE(otherProcessProceeds("/games/vx"));
}

TEST(Instance, ALockThatCannotBeMadeLetsTheRunProceed) {
  testing::TempDir dir;
  testing::WriteFile(dir / "file", "x");
  setenv("XDG_RUNTIME_DIR", (dir / "file").c_str(), 1);
  Claim claim = ClaimSingleInstance("/games/vx");
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_TRUE(claim.proceed);
  EXPECT_FALSE(claim.instance);
  ASSERT_TRUE(claim.error);
  EXPECT_NE(claim.error->Message().find("VXOstrelLauncher-f2f6d031a3e4fa69.lock"), std::string::npos);
}

}  // namespace
}  // namespace vxo::platform
