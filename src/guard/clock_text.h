// Local time texts of crash and start-up error files.
#pragma once

#include <ctime>
#include <string>

namespace vxo::guard {

// "2026-09-25T13:13:31+02:00", or with "Z" for a zero offset.
std::string RFC3339(std::time_t t);

// "crash-2026-09-25-131331.txt".
std::string CrashFileName(std::time_t t);

}  // namespace vxo::guard
