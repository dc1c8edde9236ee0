// Internal to platform: the fields of a C runtime `tm` as a CivilTime. Each system adds
// the offset and zone its own way.
#pragma once

#include <cstdint>
#include <ctime>

#include "base/civil_time.h"

namespace vxo::platform {

inline CivilTime CivilFromTm(const std::tm& tm) {
  CivilTime c;
  c.year = int64_t{tm.tm_year} + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec;
  c.weekday = tm.tm_wday;
  return c;
}

}  // namespace vxo::platform
