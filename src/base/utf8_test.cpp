#include "base/utf8.h"

#include <gtest/gtest.h>

namespace vxo::utf8 {
namespace {

TEST(UTF8, ToAndFromUTF16) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"", u""},
      {"System/updater.log", u"System/updater.log"},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"\xD0\x9A\xD0\xBB\xD0\xB8\xD0\xB5\xD0\xBD\xD1\x82", u"\u041A\u043B\u0438\u0435\u043D\u0442"},  // Клиент
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},  // beyond the BMP: a surrogate pair
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToUTF16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(FromUTF16(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(UTF8, InvalidInputBecomesReplacement) {
  EXPECT_EQ(ToUTF16("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(ToUTF16("\xC3"), u"\uFFFD");                    // cut short
  EXPECT_EQ(ToUTF16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
  EXPECT_EQ(FromUTF16(u"a\xD800"), "a\xEF\xBF\xBD");         // a lone high half at the end
  EXPECT_EQ(FromUTF16(u"\xDC00z"), "\xEF\xBF\xBDz");         // a low half first
}

}  // namespace
}  // namespace vxo::utf8
