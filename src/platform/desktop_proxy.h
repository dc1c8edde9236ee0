// The desktop's proxy settings (GSettings "org.gnome.system.proxy").
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace vxo::platform {

struct DesktopProxy {
  std::string mode;  // "none", "manual" or "auto"
  std::string httpHost, httpsHost;
  int httpPort = 0, httpsPort = 0;
  std::vector<std::string> ignoreHosts;
  std::string autoconfigURL;
};

// Fails when the settings schema is not installed (no desktop).
[[nodiscard]] Result<DesktopProxy> ReadDesktopProxy();

}  // namespace vxo::platform
