#include "platform/process.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vxo::platform {
namespace {

// In a child process, as the launcher does at start: no core file however the limit
// stood, the hard limit left as it was, and the process still able to read its own
// /proc files (where its executable is).
TEST(DisableCoreDumps, TurnsCoreDumpsOffAndKeepsTheProcessWorking) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rlimit before{};
    ::getrlimit(RLIMIT_CORE, &before);
    before.rlim_cur = before.rlim_max;  // as loose as this process may make it
    ::setrlimit(RLIMIT_CORE, &before);
    if (!DisableCoreDumps()) ::_exit(10);
    rlimit after{};
    ::getrlimit(RLIMIT_CORE, &after);
    if (after.rlim_cur != 0) ::_exit(11);
    if (after.rlim_max != before.rlim_max) ::_exit(12);
    if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) ::_exit(13);
    if (!ExecutablePath() || ExecutablePath()->empty()) ::_exit(14);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);  // else the number of the check that failed
}

}  // namespace
}  // namespace vxo::platform
