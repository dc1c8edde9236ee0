// The three date forms HTTP allows in a "Date" header.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vxo::netclient {

// Nanoseconds since the Unix epoch of "Sun, 06 Nov 1994 08:49:37 GMT",
// "Sunday, 06-Nov-94 08:49:37 GMT" or "Sun Nov  6 08:49:37 1994"; nullopt otherwise,
// and for a time that nanoseconds since the epoch cannot hold (before 1677-09-21 or
// after 2262-04-11).
std::optional<int64_t> ParseHTTPDate(std::string_view text);

}  // namespace vxo::netclient
