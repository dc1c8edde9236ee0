// How many terminal columns a UTF-8 text takes: one per character, two for East Asian
// wide and full-width characters, none for combining marks and other zero-width ones.
// A byte that is not valid UTF-8 counts as one column.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vxo::launcher {

size_t DisplayWidth(std::string_view text);

// The longest start of `text` that fits in `columns`, cut between characters; when
// something was cut, `ellipsis` (counted in the columns) takes the end.
std::string FitWidth(std::string_view text, size_t columns, std::string_view ellipsis = "…");

}  // namespace vxo::launcher
