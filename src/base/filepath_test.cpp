/*
 * Checks path cleaning against a table of results, then base64 both ways, including the input
 * Decode must refuse.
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

TEST(Base64, RoundTripAndStrictness) {
  // Lengths 0 to 4 cover all three sizes of the last group.
  for (std::string s : {"", "f", "fo", "foo", "foob", "https://x.invalid/upload"}) {
    EXPECT_EQ(base64::Decode(base64::Encode(s)), s);
  }
  EXPECT_EQ(base64::Encode("foob"), "Zm9vYg==");
  EXPECT_EQ(base64::Decode("Zm9v\r\nYg=="), "foob");
  // These fail for their length (6, 7 and 9 characters), for padding before the last group, for
  // nonzero bits under the padding ("Yh==" where "Yg==" is right), and for "!", which is not in
  // the alphabet.
  for (const char* bad : {"Zm9vYg", "Zm9vYg=", "Zm9=Yg==", "Zm9vYh==", "a!==", "https://x"}) {
    EXPECT_FALSE(base64::Decode(bad)) << bad;
  }
}

}  // namespace
}  // namespace vxo
