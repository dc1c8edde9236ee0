// The two sources of the configuration: the properties file format and the command
// line ("--Key=value").
#pragma once

#include <istream>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vxo::config {

// Key → value; keys are case-sensitive and a later entry replaces an earlier one.
using Properties = std::map<std::string, std::string, std::less<>>;

// Reads the properties format: comments ("#", "!"), "key=value", "key:value" and
// "key value", backslash escapes including \uXXXX and surrogate pairs, and lines
// continued by an odd number of trailing backslashes. A physical line longer than
// 16 MiB is an error.
[[nodiscard]] Result<Properties> ParseProperties(std::istream& in);
[[nodiscard]] Result<Properties> ParseProperties(std::string_view text);

// Reads command-line arguments: each is "--Key" (value "true") or "--Key=value",
// taken as given (no trimming, no unescaping).
[[nodiscard]] Result<Properties> ParseArgs(std::span<const std::string> args);

}  // namespace vxo::config
