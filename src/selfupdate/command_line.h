// A Windows command line: the program is given one text, which its C runtime (and
// CommandLineToArgvW) splits back into the arguments. Plain text, so that the rule is
// tested on every system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vxo::selfupdate {

// `arg` as one argument of a command line: as it is when it needs nothing, else in
// double quotes with each quote escaped and the backslashes before a quote (or the
// closing one) doubled.
std::string QuoteArgument(std::string_view arg);
// The arguments quoted and joined by spaces; argv[0] is the program.
std::string CommandLine(const std::vector<std::string>& argv);

}  // namespace vxo::selfupdate
