#include "platform/local_time.h"

#include <time.h>

namespace vxo::platform {

CivilTime LocalTime(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm {};
  if (!::localtime_r(&t, &tm)) return UTCTime(seconds);
  CivilTime c;
  c.year = int64_t{tm.tm_year} + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec;
  c.weekday = tm.tm_wday;
  c.offset = tm.tm_gmtoff;
  c.zone = tm.tm_zone ? tm.tm_zone : "";
  return c;
}

}  // namespace vxo::platform
