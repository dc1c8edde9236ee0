// State the fatal-signal handler reads: kept in fixed buffers so that the handler
// needs no allocation.
#pragma once

#include <string>
#include <string_view>

namespace vxo::guard::crash {

void SetVersion(std::string_view version);
std::string Version();

// The version text as a NUL-terminated buffer (for the signal handler).
const char* VersionText();

}  // namespace vxo::guard::crash
