#include "platform/local_time.h"
#include "platform/tm_fields.h"

#include <time.h>

namespace vxo::platform {

CivilTime LocalTime(int64_t seconds) {
  const __time64_t t = seconds;
  struct tm tm {};
  if (_localtime64_s(&tm, &t) != 0) return UTCTime(seconds);
  CivilTime c = CivilFromTm(tm);
  // The offset is what the local fields say beyond the UTC ones.
  c.offset = static_cast<long>(FromUTC(c.year, c.month, c.day, c.hour, c.minute, c.second) - seconds);
  c.zone = "";
  return c;
}

}  // namespace vxo::platform
