// Calendar dates and clock times of Unix seconds, in UTC: plain arithmetic on the
// proleptic Gregorian calendar, the same on every system. Local time needs the system's
// time-zone rules and comes from platform/local_time.h.
#pragma once

#include <cstdint>
#include <string>

namespace vxo {

struct CivilTime {
  int64_t year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0, minute = 0, second = 0;
  int weekday = 4;   // 0 = Sunday
  long offset = 0;   // seconds east of UTC
  std::string zone;  // the zone's abbreviation ("UTC", "CEST"); may be empty
};

// The UTC date and time of `seconds` since 1970-01-01T00:00:00Z.
CivilTime UTCTime(int64_t seconds);

// The Unix seconds of a UTC date and time. Fields beyond their range carry over as
// they do for the C library's timegm: day 31 of February is a day in March, second 60
// the next minute.
int64_t FromUTC(int64_t year, int month, int day, int hour, int minute, int second);

// "+02:00", "-05:30", or "Z" for a zero offset.
std::string OffsetText(long offset);

}  // namespace vxo
