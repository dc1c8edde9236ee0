#include "base/civil_time.h"

#include <gtest/gtest.h>

#include <limits>

namespace vxo {
namespace {

TEST(CivilTime, UTCDatesAndBack) {
  struct Case {
    int64_t seconds;
    int64_t year;
    int month, day, hour, minute, second, weekday;
  };
  const Case cases[] = {
      {0, 1970, 1, 1, 0, 0, 0, 4},
      {-1, 1969, 12, 31, 23, 59, 59, 3},
      {951782400, 2000, 2, 29, 0, 0, 0, 2},          // a leap day of a century year
      {1790337211, 2026, 9, 25, 11, 53, 31, 5},
      {-5364662400, 1800, 1, 1, 0, 0, 0, 3},
      {253402300799, 9999, 12, 31, 23, 59, 59, 5},
  };
  for (const Case& c : cases) {
    CivilTime t = UTCTime(c.seconds);
    EXPECT_EQ(t.year, c.year) << c.seconds;
    EXPECT_EQ(t.month, c.month) << c.seconds;
    EXPECT_EQ(t.day, c.day) << c.seconds;
    EXPECT_EQ(t.hour, c.hour) << c.seconds;
    EXPECT_EQ(t.minute, c.minute) << c.seconds;
    EXPECT_EQ(t.second, c.second) << c.seconds;
    EXPECT_EQ(t.weekday, c.weekday) << c.seconds;
    EXPECT_EQ(t.offset, 0);
    EXPECT_EQ(FromUTC(c.year, c.month, c.day, c.hour, c.minute, c.second), c.seconds);
  }
  // Clock readings at the ends of their range overflow nothing.
  EXPECT_EQ(UTCTime(std::numeric_limits<int64_t>::max()).second, 7);
  EXPECT_EQ(UTCTime(std::numeric_limits<int64_t>::min()).second, 52);
}

// Callers hand in fields read from texts; out-of-range fields carry over as the C
// library's timegm does, which is what those callers were written against.
TEST(CivilTime, FieldsCarryOverAsTimegm) {
  struct Case {
    int year, month, day, hour, minute, second;
    int64_t want;
  };
  const Case cases[] = {
      {2023, 2, 31, 0, 0, 0, FromUTC(2023, 3, 3, 0, 0, 0)},
      {2024, 2, 30, 12, 0, 0, FromUTC(2024, 3, 1, 12, 0, 0)},
      {1999, 12, 31, 23, 59, 60, 946684800},  // 2000-01-01T00:00:00Z
      {2000, 13, 1, 0, 0, 0, FromUTC(2001, 1, 1, 0, 0, 0)},
      {2000, 0, 1, 0, 0, 0, FromUTC(1999, 12, 1, 0, 0, 0)},
      {1969, 12, 31, 24, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FromUTC(c.year, c.month, c.day, c.hour, c.minute, c.second), c.want)
        << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(CivilTime, OffsetText) {
  EXPECT_EQ(OffsetText(0), "Z");
  EXPECT_EQ(OffsetText(7200), "+02:00");
  EXPECT_EQ(OffsetText(-19800), "-05:30");
  EXPECT_EQ(OffsetText(20700), "+05:45");
}

}  // namespace
}  // namespace vxo
