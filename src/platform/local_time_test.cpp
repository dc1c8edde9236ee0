#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace vxo::platform {
namespace {

// Sets the process's time zone for one test (a POSIX rule: no zone database needed).
class ZoneFor {
 public:
  explicit ZoneFor(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved_ = old, had_ = true;
    set(tz);
  }
  ~ZoneFor() { set(had_ ? saved_.c_str() : nullptr); }

 private:
  static void set(const char* tz) {
#ifdef _WIN32
    ::_putenv_s("TZ", tz ? tz : "");
    ::_tzset();
#else
    if (tz) ::setenv("TZ", tz, 1); else ::unsetenv("TZ");
    ::tzset();
#endif
  }

  std::string saved_;
  bool had_ = false;
};

TEST(LocalTime, FieldsOffsetAndZone) {
  struct Case {
    const char* tz;
    int64_t seconds;
    int day, hour, minute;
    long offset;
    std::string zone;
  };
  const Case cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1790337211, 25, 13, 53, 7200, "CEST"},   // summer
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1767225600, 1, 1, 0, 3600, "CET"},       // 2026-01-01T00:00Z
      {"EST5EDT,M3.2.0,M11.1.0", 1767225600, 31, 19, 0, -18000, "EST"},        // the day before
      {"IST-5:30", 1767225600, 1, 5, 30, 19800, "IST"},
      {"UTC0", 1767225600, 1, 0, 0, 0, "UTC"},
  };
  for (const Case& c : cases) {
    ZoneFor zone(c.tz);
    CivilTime t = LocalTime(c.seconds);
    EXPECT_EQ(t.day, c.day) << c.tz;
    EXPECT_EQ(t.hour, c.hour) << c.tz;
    EXPECT_EQ(t.minute, c.minute) << c.tz;
    EXPECT_EQ(t.offset, c.offset) << c.tz;
#ifdef _WIN32
    EXPECT_EQ(t.zone, "") << c.tz;  // Windows' local time names no zone
#else
    EXPECT_EQ(t.zone, c.zone) << c.tz;
#endif
    // The local fields and the offset name the same moment.
    EXPECT_EQ(FromUTC(t.year, t.month, t.day, t.hour, t.minute, t.second) - t.offset, c.seconds) << c.tz;
  }
}

}  // namespace
}  // namespace vxo::platform
