/*
 * Converts a Unix time to local civil time and formats it as a timestamp with its UTC offset, or
 * as a crash file name without colons.
 */
#include "guard/clock_text.h"

#include "base/fmt.h"
#include "platform/local_time.h"

namespace vxo::guard {

std::string RFC3339(std::time_t t) {
  const CivilTime c = platform::LocalTime(t);
  return Sprintf("%d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second) +
         OffsetText(c.offset);
}

std::string CrashFileName(std::time_t t) {
  const CivilTime c = platform::LocalTime(t);
  return Sprintf("crash-%d-%02d-%02d-%02d%02d%02d.txt", c.year, c.month, c.day, c.hour, c.minute, c.second);
}

}  // namespace vxo::guard
