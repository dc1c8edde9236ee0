/*
 * Runs the path functions and the HTTPS rule on fixed inputs, mostly from tables that pair an
 * input with its expected answer. Error texts are compared whole, so rewording a message in the
 * code means changing it here too. The messages quote the path as it was given, not as it was
 * cleaned, with backslashes and control characters escaped.
 */
#include <gtest/gtest.h>

#include "manifest/manifest.h"

namespace vxo::manifest {
namespace {

TEST(NormalizePath, Cases) {
  struct Case {
    // A std::string, not a char pointer, so that the row with a NUL inside keeps its tail. That
    // row passes its length, 15: ten bytes of "Data/a.pak", the NUL and four of ".exe".
    std::string in;
    std::string want;  // the result, or the error text
    bool ok;
  };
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
  for (const auto& c : cases) {
    auto got = NormalizePath(c.in);
    if (c.ok) {
      // ASSERT leaves the test here, before the next line would read a value that a failed result
      // does not hold. The branch below guards error() the same way.
      ASSERT_TRUE(got) << c.in << ": " << got.error().Message();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got) << c.in;
      EXPECT_EQ(got.error().Message(), c.want);
    }
  }
}

// Names Windows cannot hold, whichever system the launcher runs on: the rule is applied
// to file lists only on Windows (FileList::Validate), but it is the same everywhere.
TEST(WindowsNameProblem, Cases) {
  // The rows that pass sit next to ones that fail: "com10" has one digit too many, "lpt0" is below
  // the range 1 to 9, and "console" merely begins like a device.
  const struct {
    const char* path;
    const char* problem;  // "" when Windows takes it
  } cases[] = {
      {"Data/Карта.pak", ""},
      {"Data/café/x", ""},
      {"console/conin.txt", ""},  // only the whole stem is a device's
      {"com10/lpt0", ""},
      {"Data/nul", "the name \"nul\" is a device's on Windows"},
      {"NUL.txt", "the name \"NUL.txt\" is a device's on Windows"},
      {"Con/x", "the name \"Con\" is a device's on Windows"},
      {"a/aux.tar.gz", "the name \"aux.tar.gz\" is a device's on Windows"},
      {"prn .log", "the name \"prn .log\" is a device's on Windows"},
      {"COM1", "the name \"COM1\" is a device's on Windows"},
      {"x/lpt9.dat", "the name \"lpt9.dat\" is a device's on Windows"},
      {"x/COM\xc2\xb9", "the name \"COM\xc2\xb9\" is a device's on Windows"},
      {"Data./x", "the name \"Data.\" ends in a dot or a space, which Windows drops"},
      {"x/y ", "the name \"y \" ends in a dot or a space, which Windows drops"},
      {"a:b", "the name \"a:b\" holds \":\", which Windows does not allow in a name"},
      {"x/what?.txt", "the name \"what?.txt\" holds \"?\", which Windows does not allow in a name"},
      {"x/<a>", "the name \"<a>\" holds \"<\", which Windows does not allow in a name"},
      {"x/a|b", "the name \"a|b\" holds \"|\", which Windows does not allow in a name"},
      {"x/a*", "the name \"a*\" holds \"*\", which Windows does not allow in a name"},
      {"x/\"q\"", "the name \"\\\"q\\\"\" holds \"\\\"\", which Windows does not allow in a name"},
      {"x/a\tb", "the name \"a\\tb\" holds \"\\t\", which Windows does not allow in a name"},
  };
  // EXPECT goes on after a mismatch, so one run reports each failing row, named by its path.
  for (const auto& c : cases) EXPECT_EQ(WindowsNameProblem(c.path), c.problem) << c.path;
}

TEST(WindowsFolded, LowersEveryCharacter) {
  // Cyrillic letters lie outside ASCII, so folding A to Z alone would fail here.
  EXPECT_EQ(WindowsFolded("Data/КАРТА.PAK"), "data/карта.pak");
  EXPECT_EQ(WindowsFolded("CAFÉ/Ümlaut"), "café/ümlaut");
  // The X behind the bad byte is still lowered: decoding resumes at the next byte.
  EXPECT_EQ(WindowsFolded("bad\xff/X"), "bad\xff/x");  // a byte that is not UTF-8 stays
}

TEST(ValidateHTTPS, Cases) {
  EXPECT_TRUE(ValidateHTTPS("https://updates.invalid/m.json"));
  EXPECT_TRUE(ValidateHTTPS("HTTPS://UPDATES.INVALID/m.json"));
  EXPECT_TRUE(ValidateHTTPS("https://"));
  EXPECT_EQ(ValidateHTTPS("").error().Message(), "missing URL");
  EXPECT_EQ(ValidateHTTPS("http://x").error().Message(),
            "URL \"http://x\" is not HTTPS; the launcher only downloads over HTTPS");
  EXPECT_FALSE(ValidateHTTPS("ftp://x"));
  EXPECT_FALSE(ValidateHTTPS("https:/x"));
}

}  // namespace
}  // namespace vxo::manifest
