/*
 * Checks the path from a month-day text to the theme of a day: parsing, ranges, then whole
 * settings documents. Most tests run a table of cases and compare complete error messages, so a
 * change of wording in the parser, the validation or the JSON reader shows up here. One test reads
 * the compiled-in settings and is therefore tied to the shipped dates and theme names; the others
 * use documents and file trees of their own.
 */
#include <gtest/gtest.h>

#include "ui/theme/month_day.h"
#include "ui/theme/theme.h"

namespace vxo::ui::theme {
namespace {

// The text is split at its first hyphen. So "-12-25" has an empty month and fails there, while
// "12-25-1" has a good month and leaves "25-1" as the day. The twenty nines pass the digit check
// and fail because they do not fit an int.
TEST(MonthDay, Parses) {
  struct Case {
    const char* text;
    int month, day;  // 0 when the text fails
    const char* message;
  } cases[] = {
      {"12-25", 12, 25, ""},
      {"01-05", 1, 5, ""},
      {"3-1", 3, 1, ""},
      {"02-30", 2, 30, ""},  // any day up to 31 in any month
      {"02-31", 2, 31, ""},
      {"1225", 0, 0, R"("1225" is not a month-day like "12-25")"},
      {"", 0, 0, R"("" is not a month-day like "12-25")"},
      {"13-01", 0, 0, R"("13-01" has no valid month)"},
      {"00-10", 0, 0, R"("00-10" has no valid month)"},
      {"-12-25", 0, 0, R"("-12-25" has no valid month)"},
      {"+1-05", 0, 0, R"("+1-05" has no valid month)"},
      {" 1-05", 0, 0, R"(" 1-05" has no valid month)"},
      {"99999999999999999999-01", 0, 0, R"("99999999999999999999-01" has no valid month)"},
      {"12-32", 0, 0, R"("12-32" has no valid day)"},
      {"12-x", 0, 0, R"("12-x" has no valid day)"},
      {"12-00", 0, 0, R"("12-00" has no valid day)"},
      {"12-", 0, 0, R"("12-" has no valid day)"},
      {"12-25-1", 0, 0, R"("12-25-1" has no valid day)"},
      {"12-\n", 0, 0, R"("12-\n" has no valid day)"},
  };
  for (const Case& c : cases) {
    auto md = parseMonthDay(c.text);
    // Zero can mark a failing case because a month that parses is at least 1.
    if (c.month == 0) {
      // An ASSERT, because the next line reads the error, which only a failed result has to offer.
      ASSERT_FALSE(md) << c.text;
      EXPECT_EQ(md.error().Message(), c.message);
      continue;
    }
    ASSERT_TRUE(md) << c.text << ": " << md.error().Message();
    EXPECT_EQ(md->Month, c.month) << c.text;
    EXPECT_EQ(md->Day, c.day) << c.text;
  }
}

// Days compare as month × 100 + day. The range 12-20 to 01-05 becomes 1220 to 105, and since From
// is the larger, a day matches on either side: 1231 is at least 1220, 103 is at most 105, and 615
// is neither. With From equal to To the range is that single day.
TEST(DateRange, ContainsItsDaysAcrossTheNewYear) {
  struct Case {
    DateRange range;
    int month, day;
    bool want;
  } cases[] = {
      {{"12-20", "01-05"}, 12, 19, false},
      {{"12-20", "01-05"}, 12, 20, true},
      {{"12-20", "01-05"}, 12, 31, true},
      {{"12-20", "01-05"}, 1, 3, true},
      {{"12-20", "01-05"}, 1, 5, true},
      {{"12-20", "01-05"}, 1, 6, false},
      {{"12-20", "01-05"}, 6, 15, false},
      {{"03-01", "03-01"}, 3, 1, true},
      {{"03-01", "03-01"}, 2, 28, false},
      {{"03-01", "03-01"}, 3, 2, false},
      {{"06-01", "08-31"}, 7, 15, true},
      {{"06-01", "08-31"}, 9, 1, false},
      {{"", ""}, 1, 1, false},         // the empty range holds no day
      {{"12-x", "01-05"}, 1, 1, false},  // nor does one that does not parse
  };
  for (const Case& c : cases) {
    // An EXPECT lets the remaining rows run after a mismatch; the streamed range and day tell
    // which row it was.
    EXPECT_EQ(c.range.Contains(c.month, c.day), c.want)
        << c.range.From << ".." << c.range.To << " on " << c.month << "-" << c.day;
  }
}

// Covers the three outcomes of validation: an empty pair passes, half a pair fails, and a full
// pair passes only if both dates parse.
TEST(DateRange, Validates) {
  EXPECT_TRUE(DateRange{}.Validate());
  EXPECT_TRUE(DateRange{}.IsZero());
  // Half a pair does not count as zero; otherwise Validate would return early and accept it.
  EXPECT_FALSE((DateRange{"12-16", ""}.IsZero()));
  // To before From is no error, since it means a range over the new year.
  EXPECT_TRUE((DateRange{"12-20", "01-05"}.Validate()));
  struct Case {
    DateRange range;
    const char* message;
  } cases[] = {
      {{"12-16", ""}, "from and to come as a pair; give both or neither"},
      {{"", "12-25"}, "from and to come as a pair; give both or neither"},
      {{"12-32", "13-01"}, R"(from: "12-32" has no valid day)"},
      {{"12-16", "1225"}, R"(to: "1225" is not a month-day like "12-25")"},
  };
  // In the row with two bad dates, "12-32" and "13-01", the message is about from, which is
  // checked first.
  for (const Case& c : cases) {
    auto r = c.range.Validate();
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().Message(), c.message);
  }
}

// The days sit on both sides of each end of the season: 12-15 and 12-26 are just outside, 12-16
// and 12-25 are the first and last day inside. Changing the shipped dates or theme names means
// changing this table too.
TEST(Settings, TheShippedCalendar) {
  auto settings = LoadSettings(assets::Embedded());
  ASSERT_TRUE(settings) << settings.error().Message();
  struct Case {
    int month, day;
    const char* theme;
  } cases[] = {
      {12, 15, "VXOstrel"}, {12, 16, "VXOstrel Christmas"}, {12, 25, "VXOstrel Christmas"},
      {12, 26, "VXOstrel"}, {1, 1, "VXOstrel"},
  };
  for (const Case& c : cases) EXPECT_EQ(settings->ThemeFor(c.month, c.day), c.theme) << c.month << "-" << c.day;

  // Every theme the calendar can choose resolves in the shipped tree, art or not.
  for (const std::string& name : {settings->Theme, settings->Seasons.at(0).Theme}) {
    // Validation does not look theme names up, so a misspelt name in the settings would pass the
    // checks above and fail only here.
    auto chain = Chain(assets::Embedded(), name);
    ASSERT_TRUE(chain) << chain.error().Message();
    EXPECT_EQ(chain->back(), "VXOstrel");
  }
}

// The winter range wraps from 1201 to 228 and covers the whole christmas range, so with winter
// listed first christmas is not chosen on any day. To let a short season win, it must stand before
// the long one.
TEST(Settings, TheEarlierOfOverlappingSeasonsWins) {
  auto settings = ParseSettings(R"({"theme": "plain", "seasons": [
      {"theme": "winter", "from": "12-01", "to": "02-28"},
      {"theme": "christmas", "from": "12-20", "to": "12-26"},
      {"theme": "spring", "from": "03-01", "to": "03-01"}]})");
  ASSERT_TRUE(settings) << settings.error().Message();
  EXPECT_EQ(settings->ThemeFor(12, 24), "winter");
  // A season whose two dates are equal is worn for one day.
  EXPECT_EQ(settings->ThemeFor(3, 1), "spring");
  // The key 302 is past the end of winter, 228, and past spring, 301, so the default theme is
  // left.
  EXPECT_EQ(settings->ThemeFor(3, 2), "plain");
}

// The rows up to the one about list order decode well and fail in validation. Those after it fail
// in decoding, which runs first, and their messages carry "json: " behind the common prefix.
TEST(Settings, ErrorsNameTheSeasonAndTheFix) {
  struct Case {
    const char* document;
    const char* message;
  } cases[] = {
      {R"({"seasons": []})", R"(settings: no theme is named; "theme" is the one worn outside every season)"},
      {R"({"theme": "a", "seasons": [{"from": "12-16", "to": "12-25"}]})", "settings: a season has no theme"},
      {R"({"theme": "a", "seasons": [{"theme": "b"}]})", R"(settings: season "b": from and to are required)"},
      {R"({"theme": "a", "seasons": [{"theme": "b", "from": "12-16"}]})",
       R"(settings: season "b": from and to come as a pair; give both or neither)"},
      {R"({"theme": "a", "seasons": [{"theme": "b", "from": "13-01", "to": "12-25"}]})",
       R"(settings: season "b": from: "13-01" has no valid month)"},
      {R"({"theme": "a", "seasons": [{"theme": "b", "from": "12-16", "to": "12-x"}]})",
       R"(settings: season "b": to: "12-x" has no valid day)"},
      // The first failure in list order is the one reported.
      {R"({"theme": "a", "seasons": [{"theme": "b", "from": "1", "to": "2"}, {"from": "1-1", "to": "1-2"}]})",
       R"(settings: season "b": from: "1" is not a month-day like "12-25")"},
      // Strict decoding.
      {R"({"theme": "a", "season": []})", R"(settings: json: unknown field "season")"},
      {R"({"Theme": "a"})", R"(settings: json: unknown field "Theme")"},
      {R"({"theme": "a", "seasons": [{"theme": "b", "from": "12-16", "until": "12-25"}]})",
       R"(settings: json: unknown field "until" in seasons[0])"},
      {R"({"theme": "a", "theme": "b"})", R"(settings: json: field "theme" is given twice)"},
      {R"({"theme": 7})", "settings: json: cannot unmarshal number into field theme of type string"},
      {R"({"theme": "a", "seasons": {}})", "settings: json: cannot unmarshal object into field seasons of type list"},
      {R"({"theme": "a", "seasons": ["b"]})",
       "settings: json: cannot unmarshal string into field seasons of type object"},
      {R"({"theme": "a", "seasons": [{"theme": "b", "from": 1216}]})",
       "settings: json: cannot unmarshal number into field seasons.from of type string"},
      {R"(["a"])", "settings: json: the document must be an object, not array"},
  };
  for (const Case& c : cases) {
    // The document is parsed from memory, so no message here begins with a file name.
    auto r = ParseSettings(c.document);
    ASSERT_FALSE(r) << c.document;
    EXPECT_EQ(r.error().Message(), c.message) << c.document;
  }

  // Syntax errors carry the reader's own text behind the same prefix.
  for (const char* broken : {"", "{", R"({"theme": "a"} {})", R"({"theme": "a",})"}) {
    // The four texts are an empty document, an unclosed object, a second value after the first and
    // a trailing comma.
    auto r = ParseSettings(broken);
    ASSERT_FALSE(r) << broken;
    EXPECT_TRUE(r.error().Message().starts_with("settings: ")) << r.error().Message();
  }
}

// The prefixes stack from the outside in: LoadSettings puts the file's name before the "settings:
// " message that ParseSettings returned.
TEST(Settings, LoadingNamesTheFile) {
  auto bad = LoadSettings(assets::FS::FromFiles({{"theme/settings.json", R"({"theme": "a", "seasons": [{}]})"}}));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "theme/settings.json: settings: a season has no theme");

  // The tree holds another file in the same folder, so only the settings file itself is absent.
  auto missing = LoadSettings(assets::FS::FromFiles({{"theme/other.json", "{}"}}));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Message().starts_with("theme/settings.json: ")) << missing.error().Message();
  // The cause must survive the added file name, which it does because the error is wrapped and not
  // just printed.
  EXPECT_TRUE(Is(missing.error(), assets::kNotExist));
}

}  // namespace
}  // namespace vxo::ui::theme
