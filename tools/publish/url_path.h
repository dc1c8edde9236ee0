// Download addresses of published files: each path segment percent-escaped, so any
// file name the client holds survives the trip through a URL.
#pragma once

#include <string>
#include <string_view>

namespace vxo::publish {

// Keeps A-Z a-z 0-9 - _ . ~ and writes every other byte as %XX (upper-case hex).
std::string EscapeSegment(std::string_view segment);

// A "/"-separated relative path with each segment escaped and the slashes kept.
std::string EscapePath(std::string_view path);

}  // namespace vxo::publish
