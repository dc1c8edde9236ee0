// The windowed launcher, where this build has one: the entry point hands it the
// configuration and the arguments once the single-instance lock is claimed.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "config/config.h"

namespace vxo::launcher {

// Runs the windowed launcher until its window closes; an error is a failed start.
[[nodiscard]] Result<void> RunWindowed(const config::Config& cfg, std::vector<std::string> args);

}  // namespace vxo::launcher
