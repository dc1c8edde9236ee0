// The running process as the operating system sees it: where its executable is, its
// working folder, and how many processors it may use.
#pragma once

#include <string>

#include "base/error.h"

namespace vxo::platform {

// Absolute path of the running executable, as the system reports it.
[[nodiscard]] Result<std::string> ExecutablePath();

// `path` with every symbolic link resolved (absolute).
[[nodiscard]] Result<std::string> EvalSymlinks(const std::string& path);

// The current working folder.
[[nodiscard]] Result<std::string> WorkingDir();

// Logical processors this process may run on; at least 1.
int ProcessorCount();

}  // namespace vxo::platform
