// Starting a program of the client folder without waiting for it.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "game/launch.h"

namespace vxo::game {

// Starts `program` with `args` in the working folder `dir`.
// Linux: a Windows program (its file starts with "MZ") runs through `wine` from PATH;
// anything else directly. It gets the launcher's standard input, output and error and
// no other open file.
// Windows: CreateProcessW with the quoted command line and no handle of the launcher
// inherited; when the program needs administrator rights (error 740), startElevated,
// whose failure is wrapped as "the game asked for administrator rights and starting it
// that way failed: %w".
[[nodiscard]] Result<Launch> startProcess(const std::string& program, const std::vector<std::string>& args,
                                          const std::string& dir);

#ifdef _WIN32
// Starts `program` through the shell's "runas" verb (the elevation prompt), with COM
// initialised single-threaded on this thread for the call. Elevated is set.
[[nodiscard]] Result<Launch> startElevated(const std::string& program, const std::vector<std::string>& args,
                                           const std::string& dir);
#endif

}  // namespace vxo::game
