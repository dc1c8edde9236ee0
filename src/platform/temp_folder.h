// Inside the platform layer: the folder that holds a path, opened as a Folder of its own
// tree (what a TempFile made beside a path works in).
#pragma once

#include <string>

#include "base/error.h"
#include "platform/tree.h"

namespace vxo::platform {

[[nodiscard]] Result<Folder> FolderOf(const std::string& path);

}  // namespace vxo::platform
