// A Windows program receives one command line, which its C runtime splits into
// arguments. These build that line so that every argument arrives as one, unchanged,
// whatever spaces, tabs, quotes or backslashes it holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vxo::platform {

// One argument as the C runtime's parser reads it back: as it is when it has no space,
// tab, line break or quote and is not empty; otherwise in double quotes, each quote
// escaped with a backslash and the backslashes before a quote or the closing quote
// doubled (other backslashes stay single).
std::string QuoteArgument(std::string_view arg);

// The arguments, each quoted, joined with single spaces ("" for none).
std::string JoinArguments(const std::vector<std::string>& args);

// The program's path in double quotes, then the joined arguments.
std::string CommandLineOf(std::string_view program, const std::vector<std::string>& args);

}  // namespace vxo::platform
