// The mode bits of Permissions on Linux.
#pragma once

#include <sys/types.h>

#include "platform/files.h"

namespace vxo::platform {

inline mode_t FileMode(Permissions p) {
  switch (p) {
    case Permissions::OwnerOnly: return 0600;
    case Permissions::Executable: return 0755;
    case Permissions::Normal: break;
  }
  return 0644;
}

inline mode_t FolderMode(Permissions p) { return p == Permissions::OwnerOnly ? 0700 : 0755; }

}  // namespace vxo::platform
