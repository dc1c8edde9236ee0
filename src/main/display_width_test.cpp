#include "main/display_width.h"

#include <gtest/gtest.h>

namespace vxo::launcher {
namespace {

TEST(DisplayWidth, CountsColumnsNotBytes) {
  struct Case {
    std::string text;
    size_t width;
  };
  const Case cases[] = {
      {"", 0},
      {"Checking files... (1 / 10)", 26},
      {"Проверка файлов... (1 / 10)", 27},
      {"e\xCC\x81", 1},                         // e + combining acute accent
      {"日本語", 6},                            // wide
      {"ｶﾀｶﾅ", 4},                              // half-width forms stay narrow
      {"\xF0\x9F\x98\x80", 2},                  // an emoji
      {"a\xFF" "b", 3},                         // an invalid byte is one column
      {"\xE2\x82", 2},                          // a cut sequence: each byte one column
      {"\xC0\xAF", 2},                          // overlong: not a character
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
}

TEST(DisplayWidth, FitCutsBetweenCharacters) {
  struct Case {
    std::string text;
    size_t columns;
    std::string want;
  };
  const Case cases[] = {
      {"Загрузка файлов", 15, "Загрузка файлов"},
      {"Загрузка файлов", 9, "Загрузка…"},
      {"日本語", 4, "日…"},                // a wide character that would cross the limit stays out
      {"ae\xCC\x81zz", 3, "ae\xCC\x81…"},  // the accent stays with its letter
      {"ab  cd", 5, "ab…"},                // no blank before the ellipsis
      {"abc", 0, ""},
      {"abc", 2, "a…"},
  };
  for (const auto& c : cases) {
    std::string got = FitWidth(c.text, c.columns);
    EXPECT_EQ(got, c.want) << c.text << " in " << c.columns;
    EXPECT_LE(DisplayWidth(got), c.columns);
  }
}

}  // namespace
}  // namespace vxo::launcher
