// Local civil time: the date, clock time, offset from UTC and zone abbreviation the
// system's time-zone rules give for a moment.
#pragma once

#include <cstdint>

#include "base/civil_time.h"

namespace vxo::platform {

// `seconds` since 1970-01-01T00:00:00Z in the user's time zone.
CivilTime LocalTime(int64_t seconds);

}  // namespace vxo::platform
