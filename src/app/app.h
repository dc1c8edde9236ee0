// The windowed launcher: the themed window that fetches the manifests, decides what to
// verify, updates the client with live status and progress, and can be cancelled,
// switched to another language and closed.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "config/config.h"

namespace vxo::app {

// The whole windowed run: returns when the window has closed. `args` is the command line
// without the program name. An error means the launcher could not start (the caller
// shows the fatal message).
[[nodiscard]] Result<void> Run(const config::Config& cfg, std::vector<std::string> args);

}  // namespace vxo::app
