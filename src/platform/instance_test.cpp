#include "platform/instance.h"

#include <gtest/gtest.h>

namespace vxo::platform {
namespace {

// The same name on both systems, so that the digits never depend on where the rule runs.
TEST(Instance, NameRule) {
  EXPECT_EQ(mutexNameFor("/games/vx"), "Local\\VXOstrelLauncher-f2f6d031a3e4fa69");
  for (const char* same : {"/games/vx/", "/Games/VX", "/GAMES/vx//\\", "/games/vx\\"}) {
    EXPECT_EQ(mutexNameFor(same), mutexNameFor("/games/vx")) << same;
  }
  EXPECT_EQ(mutexNameFor("C:\\Игры\\VX\\"), "Local\\VXOstrelLauncher-86b24945d856f184");
  EXPECT_NE(mutexNameFor("/games/vx2"), mutexNameFor("/games/vx"));
  EXPECT_EQ(ToLowerUnicode("ÀÉÎ ΣΑΣ Ǆ"), "àéî σασ ǆ");
#ifndef _WIN32
  // Capital sharp s by the C library's tables; Windows has its own (Wine keeps ẞ as it is).
  EXPECT_EQ(ToLowerUnicode("ẞ"), "ß");
#endif
}

}  // namespace
}  // namespace vxo::platform
