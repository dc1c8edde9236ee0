// Starting a program of the client folder without waiting for it.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "game/launch.h"

namespace vxo::game {

// Starts `program` with `args` in the working folder `dir`. A Windows program (its
// file starts with "MZ") runs through `wine` from PATH; anything else directly. It gets
// the launcher's standard input, output and error and no other open file.
[[nodiscard]] Result<Launch> startProcess(const std::string& program, const std::vector<std::string>& args,
                                          const std::string& dir);

}  // namespace vxo::game
