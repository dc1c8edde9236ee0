/*
 * Runs NormalizePath and ValidateHTTPS over tables of good and bad input. Error texts are compared
 * in full, so a change of wording in path.cpp has to be made here too.
 */
#include <gtest/gtest.h>

#include "manifest/manifest.h"

namespace vxo::manifest {
namespace {

TEST(NormalizePath, Cases) {
  struct Case {
    std::string in;
    std::string want;  // the result, or the error text
    bool ok;
  };
  // The messages quote the path with %q, which escapes it, and the C++ literal escapes it once
  // more: two backslashes in the input are four in the message and eight in the source.
  const Case cases[] = {
      {"System\\VX.ini", "System/VX.ini", true},
      {"a/./b//c/", "a/b/c", true},
      {"a/../b", "b", true},
      {"..a", "..a", true},
      {"Data/Ümlaut.pak", "Data/Ümlaut.pak", true},
      {"a/../../b", "path \"a/../../b\" escapes the client directory", false},
      {"/a", "path \"/a\" escapes the client directory", false},
      {"..", "path \"..\" escapes the client directory", false},
      {"\\\\share\\x", "path \"\\\\\\\\share\\\\x\" escapes the client directory", false},
      {"C:/Windows", "path \"C:/Windows\" is absolute", false},
      {"c:x", "path \"c:x\" is absolute", false},
      {"./", "path \"./\" does not name a file", false},
      {"a/..", "path \"a/..\" does not name a file", false},
      {".", "path \".\" does not name a file", false},
      {"", "empty path", false},
      // A NUL would cut the path short at the system call; control characters garble logs.
      {std::string("Data/a.pak\0.exe", 15), "path \"Data/a.pak\\x00.exe\" contains a control character", false},
      {"Data/a\nb", "path \"Data/a\\nb\" contains a control character", false},
      {"Data/a\x7f", "path \"Data/a\\x7f\" contains a control character", false},
      // Names up to 255 bytes fit the usual file systems.
      {"Data/" + std::string(255, 'n'), "Data/" + std::string(255, 'n'), true},
      {"Data/" + std::string(256, 'n') + "/x",
       "path \"Data/" + std::string(256, 'n') + "/x\" has a name longer than 255 bytes", false},
  };
  // ASSERT stops the test at the first case with the wrong outcome, because reading the value or
  // the error of the other kind would make no sense; EXPECT lets the remaining cases run.
  for (const auto& c : cases) {
    auto got = NormalizePath(c.in);
    if (c.ok) {
      ASSERT_TRUE(got) << c.in << ": " << got.error().Message();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got) << c.in;
      EXPECT_EQ(got.error().Message(), c.want);
    }
  }
}

TEST(ValidateHTTPS, Cases) {
  EXPECT_TRUE(ValidateHTTPS("https://updates.invalid/m.json"));
  EXPECT_TRUE(ValidateHTTPS("HTTPS://UPDATES.INVALID/m.json"));
  // A bare scheme passes, since the check covers the prefix and leaves the host to others.
  EXPECT_TRUE(ValidateHTTPS("https://"));
  EXPECT_EQ(ValidateHTTPS("").error().Message(), "missing URL");
  EXPECT_EQ(ValidateHTTPS("http://x").error().Message(),
            "URL \"http://x\" is not HTTPS; the launcher only downloads over HTTPS");
  EXPECT_FALSE(ValidateHTTPS("ftp://x"));
  // With one slash missing the text is still longer than the prefix, so this case fails on the
  // comparison and not on the length.
  EXPECT_FALSE(ValidateHTTPS("https:/x"));
}

}  // namespace
}  // namespace vxo::manifest
