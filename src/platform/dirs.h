// The current user's standard folders.
#pragma once

#include <string>

#include "base/error.h"

namespace vxo::platform {

// $XDG_CACHE_HOME, else $HOME/.cache. Fails when neither is set or the first is not
// an absolute path.
[[nodiscard]] Result<std::string> UserCacheDir();

// The folder for temporary files: $TMPDIR, else /tmp.
std::string TempDir();

}  // namespace vxo::platform
