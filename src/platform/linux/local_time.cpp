#include "platform/local_time.h"
#include "platform/tm_fields.h"

#include <time.h>

namespace vxo::platform {

CivilTime LocalTime(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm {};
  if (!::localtime_r(&t, &tm)) return UTCTime(seconds);
  CivilTime c = CivilFromTm(tm);
  c.offset = tm.tm_gmtoff;
  c.zone = tm.tm_zone ? tm.tm_zone : "";
  return c;
}

}  // namespace vxo::platform
