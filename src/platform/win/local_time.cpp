#include "platform/local_time.h"

#include <time.h>

namespace vxo::platform {

CivilTime LocalTime(int64_t seconds) {
  const __time64_t t = seconds;
  struct tm tm {};
  if (_localtime64_s(&tm, &t) != 0) return UTCTime(seconds);
  CivilTime c;
  c.year = int64_t{tm.tm_year} + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec;
  c.weekday = tm.tm_wday;
  // The offset is what the local fields say beyond the UTC ones.
  c.offset = static_cast<long>(FromUTC(c.year, c.month, c.day, c.hour, c.minute, c.second) - seconds);
  c.zone = "";
  return c;
}

}  // namespace vxo::platform
