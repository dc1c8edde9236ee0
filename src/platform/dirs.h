// The current user's standard folders.
#pragma once

#include <string>

#include "base/error.h"

namespace vxo::platform {

// $XDG_CACHE_HOME, else $HOME/.cache. Fails when neither is set or the first is not
// an absolute path.
[[nodiscard]] Result<std::string> UserCacheDir();

// $HOME, else the account's home folder.
[[nodiscard]] Result<std::string> UserHomeDir();

// $XDG_CONFIG_HOME, else $HOME/.config; $XDG_DATA_HOME, else $HOME/.local/share. A
// relative path in the variable is ignored, as the base-directory rules ask; without
// $HOME the account's home folder is used. Fails only when there is no home folder.
[[nodiscard]] Result<std::string> UserConfigDir();
[[nodiscard]] Result<std::string> UserDataDir();

// The folder for temporary files: $TMPDIR, else /tmp.
std::string TempDir();

}  // namespace vxo::platform
