/*
 * Formats a Unix time as local-time text, for a timestamp and for a crash file name.
 */
#include "guard/clock_text.h"

#include <cstdio>
#include <cstdlib>

namespace vxo::guard {

std::string RFC3339(std::time_t t) {
  struct tm local;
  ::localtime_r(&t, &local);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  std::string out = buf;
  long off = local.tm_gmtoff;
  if (off == 0) return out + "Z";
  // The sign is written separately, so the division works on the absolute offset: -12600 gives 3
  // and 30, hence "-03:30".
  std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", off < 0 ? '-' : '+', std::labs(off) / 3600, std::labs(off) % 3600 / 60);
  return out + buf;
}

std::string CrashFileName(std::time_t t) {
  struct tm local;
  ::localtime_r(&t, &local);
  char buf[48];
  std::strftime(buf, sizeof buf, "crash-%Y-%m-%d-%H%M%S.txt", &local);
  return buf;
}

}  // namespace vxo::guard
