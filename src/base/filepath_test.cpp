/*
 * Checks the path helpers and the base64 codec against fixed tables. The path cases are plain text
 * and need no files; only the absolute-path table depends on the system the test is built for,
 * through one constant.
 */
#include "base/filepath.h"

#include <gtest/gtest.h>

#include "base/base64.h"

namespace vxo {
namespace {

TEST(Filepath, CleanJoinDirBase) {
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {filepath::Clean(""), "."},
      {filepath::Clean("a//b/./c/"), "a/b/c"},
      {filepath::Clean("/../a/../b"), "/b"},
      {filepath::Clean("../../a"), "../../a"},
      {filepath::Clean("a/.."), "."},
      {filepath::Join({"/game", "System"}), "/game/System"},
      {filepath::Join({"/game/", "../System/", "updater.log"}), "/System/updater.log"},
      {filepath::Join({"", "a"}), "a"},
      {filepath::Join({"/cwd", "."}), "/cwd"},
      {filepath::Dir("/usr/bin/launcher"), "/usr/bin"},
      {filepath::Dir("launcher"), "."},
      {filepath::Dir("/launcher"), "/"},
      {filepath::Base("a/b/"), "b"},
      {filepath::Base("/"), "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// A drive's path is absolute on Windows only; on Linux "C:" is a folder's name.
TEST(Filepath, IsAbsOnEachSystem) {
#ifdef _WIN32
  constexpr bool kWindows = true;
#else
  constexpr bool kWindows = false;
#endif
  const struct {
    std::string_view path;
    bool abs;
  } cases[] = {
      {"/game", true},          {"game", false},          {"", false},
      {"./game", false},        {"C:/Games", kWindows},   {"c:\\Games", kWindows},
      {"\\\\server\\share", kWindows}, {"C:Games", false},       {"1:/x", false},
  };
  // "C:Games" lacks a slash after the colon and "1:/x" has no drive letter, so both are relative
  // on either system.
  for (const auto& c : cases) EXPECT_EQ(filepath::IsAbs(c.path), c.abs) << c.path;
}

TEST(Base64, RoundTripAndStrictness) {
  // The lengths 0 to 4 cover every remainder by three, hence no, one and two padding signs.
  for (std::string s : {"", "f", "fo", "foo", "foob", "https://x.invalid/upload"}) {
    EXPECT_EQ(base64::Decode(base64::Encode(s)), s);
  }
  EXPECT_EQ(base64::Encode("foob"), "Zm9vYg==");
  EXPECT_EQ(base64::Decode("Zm9v\r\nYg=="), "foob");
  // Missing or short padding, "=" in the middle, and foreign characters must fail. "Zm9vYh=="
  // fails because h leaves a set bit among the unused ones.
  for (const char* bad : {"Zm9vYg", "Zm9vYg=", "Zm9=Yg==", "Zm9vYh==", "a!==", "https://x"}) {
    EXPECT_FALSE(base64::Decode(bad)) << bad;
  }
}

}  // namespace
}  // namespace vxo
