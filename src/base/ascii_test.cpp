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

// Trim takes exactly the six ASCII white-space bytes off both ends, nothing inside and
// nothing else (NUL, a non-breaking space in UTF-8, other control bytes).
TEST(Ascii, Trim) {
  const struct {
    std::string_view in, want;
  } cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"plain", "plain"},
      {"\r\n  en \t", "en"},
      {"  two  words  ", "two  words"},
      {"\x1f x \x1f", "\x1f x \x1f"},
      {std::string_view("\0x\0", 3), std::string_view("\0x\0", 3)},
      {"\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0"},
      {"x\f", "x"},
      {"\vx", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(Trim(c.in), c.want) << testing::PrintToString(std::string(c.in));

  // The result is a view into the argument, not a copy.
  constexpr std::string_view text = "  abc ";
  EXPECT_EQ(Trim(text).data(), text.data() + 2);
  static_assert(Trim(" x ") == "x");
}

}  // namespace
}  // namespace vxo::ascii
