#include "base/ascii.h"

#include <gtest/gtest.h>

namespace vxo::ascii {
namespace {

// Only ASCII letters change case; digits, punctuation and UTF-8 bytes stay as they are.
TEST(Ascii, CaseChangesOnlyLetters) {
  EXPECT_EQ(ToLower("Content-Type: APPLICATION/Json; Ä"), "content-type: application/json; Ä");
  EXPECT_EQ(ToUpper("a1b2-c3d4 ßé"), "A1B2-C3D4 ßé");
  EXPECT_EQ(ToLower(""), "");
  EXPECT_EQ(Lower('@'), '@');  // just below 'A'
  EXPECT_EQ(Lower('['), '[');  // just above 'Z'
  EXPECT_EQ(Upper('`'), '`');  // just below 'a'
  EXPECT_EQ(Upper('{'), '{');  // just above 'z'
}

TEST(Ascii, EqualFold) {
  EXPECT_TRUE(EqualFold("Live", "LIVE"));
  EXPECT_TRUE(EqualFold("", ""));
  EXPECT_FALSE(EqualFold("live", "lives"));
  EXPECT_FALSE(EqualFold("Ä", "ä"));  // no folding beyond ASCII
  EXPECT_FALSE(EqualFold("@", "`"));  // 0x40 and 0x60 differ by the case bit but are no letters
}

}  // namespace
}  // namespace vxo::ascii
