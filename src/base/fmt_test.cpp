#include "base/fmt.h"

#include <chrono>
#include <limits>

#include <gtest/gtest.h>

namespace vxo {
namespace {

using namespace std::chrono_literals;

TEST(Sprintf, Verbs) {
  struct Case {
    std::string got, want;
  };
  const Error err("boom");
  // Some rows hinge on one detail. In "bad\xff\xc3end" the byte C3 opens a two-byte character, but
  // 'e' cannot continue it, so C3 is escaped alone and 'e' survives. 1.25 under %.1f is an exact
  // tie in binary and goes to the even digit, 1.2. The sign counts towards the width in "-0042",
  // %.2s counts characters rather than bytes ("hé" is three bytes), and %d on a duration prints
  // its nanoseconds.
  const Case cases[] = {
      {Sprintf("%s|%v|%d", "text", 42, -7), "text|42|-7"},
      {Sprintf("%q", "a\"b\\c\n\t\x01\x7f"), R"("a\"b\\c\n\t\x01\x7f")"},
      {Sprintf("%q", "Grüße, 世界 😀"), "\"Grüße, 世界 😀\""},
      {Sprintf("%q", std::string("bad\xff\xc3") + "end"), R"("bad\xff\xc3end")"},
      {Sprintf("%q", "\u00a0\u200b\u2028\ufeff"), R"("\u00a0\u200b\u2028\ufeff")"},
      {Sprintf("%+q", "é"), R"("\u00e9")"},
      {Sprintf("%v %s %q", err, err, err), "boom boom \"boom\""},
      {Sprintf("%v|%v|%v", true, 2.5, 1e21), "true|2.5|1e+21"},
      {Sprintf("%v|%v|%v", 0.1, 123456789.0, 1e-5), "0.1|123456789|1e-05"},
      {Sprintf("%.1f|%.2f|%e|%g", 1.25, 2.0, 1234.5, 0.5), "1.2|2.00|1.234500e+03|0.5"},
      {Sprintf("%5d|%-5d|%05d|%+d|%x|%X|%#x", 42, 42, -42, 3, 255, 255, 255), "   42|42   |-0042|+3|ff|FF|0xff"},
      {Sprintf("%6s|%-6s|%.2s", "ab", "ab", "héllo"), "    ab|ab    |hé"},
      {Sprintf("%c|%q", 'A', 'A'), "A|'A'"},
      {Sprintf("%t", false), "false"},
      {Sprintf("%v|%s|%d", 90s, 1500ms, 2ms), "1m30s|1.5s|2000000"},
      {Sprintf("%d%%", 50), "50%"},
      {Sprintf("%d", uint64_t(18446744073709551615u)), "18446744073709551615"},
      {Sprintf("%d", std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
  };
  // EXPECT_EQ lets the loop go on, so one run reports every row that differs.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Sprintf, PositionalPlaceholders) {
  EXPECT_EQ(Sprintf("Checking files... (%[1]d / %[2]d)", 3, 10), "Checking files... (3 / 10)");
  EXPECT_EQ(Sprintf("%[2]s before %[1]s", "a", "b"), "b before a");
  EXPECT_EQ(Sprintf("%[1]s %[1]q", "x"), "x \"x\"");
  // After an explicit index the next plain verb takes the following argument.
  EXPECT_EQ(Sprintf("%[2]d %d", 1, 2, 3), "2 3");
  // Reordered texts may leave arguments unused without complaint.
  EXPECT_EQ(Sprintf("only %[2]s", "a", "b"), "only b");
}

TEST(Sprintf, MistakesAreShownNotThrown) {
  EXPECT_EQ(Sprintf("%d", "x"), "%!d(string=x)");
  EXPECT_EQ(Sprintf("%s %s", "a"), "a %!s(MISSING)");
  EXPECT_EQ(Sprintf("%s", "a", 3, "b"), "a%!(EXTRA int=3, string=b)");
  // The out-of-range index replaces the verb's output, and the unused argument 1 adds no EXTRA
  // note.
  EXPECT_EQ(Sprintf("%[3]d", 1), "%!d(BADINDEX)");
  EXPECT_EQ(Sprintf("%[x]d", 1), "%!d(BADINDEX)");
  EXPECT_EQ(Sprintf("end %"), "end %!(NOVERB)");
  // An unknown verb still consumes its argument, so no EXTRA note follows.
  EXPECT_EQ(Sprintf("%z", 1), "%!z(int=1)");
  EXPECT_EQ(Sprintf("no verbs"), "no verbs");
}

TEST(Excerpt, CutsLongTextAtACharacter) {
  EXPECT_EQ(Excerpt("short", 5), "short");
  EXPECT_EQ(Excerpt("abcdef", 3), "abc [... 6 bytes in all]");
  EXPECT_EQ(Excerpt("ab\xD0\x96\xD0\x96", 3), "ab [... 6 bytes in all]") << "no half character";
  EXPECT_EQ(Excerpt("ab\xF0\x9F\x98\x80z", 5), "ab [... 7 bytes in all]");
  EXPECT_EQ(Excerpt(std::string(8, '\x80'), 5), "\x80\x80 [... 8 bytes in all]") << "a character is 4 bytes at most";
  EXPECT_EQ(Excerpt(std::string(1000, 'x')).size(), kExcerptBytes + std::string(" [... 1000 bytes in all]").size());
}

TEST(FormatDuration, CompactForms) {
  struct Case {
    std::chrono::nanoseconds d;
    const char* want;
  };
  // Zero units below the largest one are kept, as in "1h0m0.5s". The last row is the int64
  // minimum, whose magnitude has no positive int64, so a plain negation would overflow.
  const Case cases[] = {
      {0ns, "0s"},         {1ns, "1ns"},        {1500ns, "1.5µs"},     {250ms, "250ms"},
      {1001us, "1.001ms"}, {2500ms, "2.5s"},    {90s, "1m30s"},        {72h, "72h0m0s"},
      {1h + 500ms, "1h0m0.5s"}, {-1500ms, "-1.5s"}, {59s + 999ms, "59.999s"}, {61min, "1h1m0s"},
      {std::chrono::nanoseconds(std::numeric_limits<int64_t>::min()), "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.d), c.want) << c.d.count();
}

TEST(FormatFloat, ShortestRoundTrip) {
  struct Case {
    double v;
    const char* want;
  };
  // 0.1 + 0.2 needs all 17 digits to read back as the same double, and 1e20 and 1e21 sit on either
  // side of the switch to exponent form.
  const Case cases[] = {
      {0, "0"},          {-0.0, "-0"},      {1, "1"},           {0.1 + 0.2, "0.30000000000000004"},
      {1e20, "100000000000000000000"},      {1e21, "1e+21"},    {0.0001, "0.0001"},
      {0.00001, "1e-05"}, {-2.5, "-2.5"},   {std::numeric_limits<double>::infinity(), "+Inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.v), c.want);
  EXPECT_EQ(FormatFloatPlain(1e21), "1000000000000000000000");
  EXPECT_EQ(FormatFloatPlain(1.5e-5), "0.000015");
  EXPECT_EQ(FormatFloatPlain(1234.5), "1234.5");
}

}  // namespace
}  // namespace vxo
