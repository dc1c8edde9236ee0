// The running process as the operating system sees it: where its executable is, its
// working folder, how many processors it may use, and whether the system may dump its
// memory.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace vxo::platform {

// The program's arguments after its name, in UTF-8: `argv` as it is on Linux; on
// Windows the wide command line as the C runtime splits it (`argv` holds the ANSI code
// page's form there, which cannot hold every name).
std::vector<std::string> Arguments(int argc, char** argv);

// Absolute path of the running executable, as the system reports it.
[[nodiscard]] Result<std::string> ExecutablePath();

// `path` with every symbolic link resolved (absolute).
[[nodiscard]] Result<std::string> EvalSymlinks(const std::string& path);

// The current working folder.
[[nodiscard]] Result<std::string> WorkingDir();

// Logical processors this process may run on; at least 1.
int ProcessorCount();

// Keeps the system from writing a dump of this process's memory when it crashes: that
// memory holds the player's password and session token. Called first thing at start.
// On Linux: the soft core size limit 0 (programs started later inherit it, and may raise
// it again up to the hard limit) and the process marked not dumpable, which also keeps
// other processes of the user from reading its memory; a program it starts is dumpable
// again once it runs. On Windows: the system's error reports and dumps of this process
// leave its heap out (WerSetFlags with WER_FAULT_REPORTING_FLAG_NOHEAP); programs it
// starts are not affected. The launcher's own crash files are not affected.
[[nodiscard]] Result<void> DisableCoreDumps();

}  // namespace vxo::platform
