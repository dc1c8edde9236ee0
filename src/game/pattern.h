// The path patterns of the file guard. A pattern and a path are split at "/" and matched
// one segment at a time: a segment of exactly "**" spans any number of path segments
// (none included); any other segment is a glob that must match exactly one path segment.
//
// Glob syntax: "*" any run of characters, "?" one character, "[...]" a character class
// (ranges "a-z", negation "[^...]"; "]" first and "-" first or last stand for
// themselves), "\" makes the next character literal. Characters are UTF-8 sequences,
// each byte of invalid UTF-8 counts as one; comparison is exact and case-sensitive.
#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"

namespace vxo::game {

// Whether the glob matches the whole name; a malformed glob is an error whether or not
// the name would have matched.
[[nodiscard]] Result<bool> globMatch(std::string_view glob, std::string_view name);

// Whether the pattern segments match the path segments; a malformed glob matches nothing.
bool matchSegments(const std::vector<std::string_view>& pattern, const std::vector<std::string_view>& path);

// Whether the pattern matches the slash-separated path.
bool matchPattern(std::string_view pattern, std::string_view path);

}  // namespace vxo::game
