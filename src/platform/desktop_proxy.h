// The desktop's proxy settings: GSettings "org.gnome.system.proxy" on Linux, the current
// user's settings through WinHTTP on Windows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vxo::platform {

// Every member has an initializer, so that designated initializers may skip any of them.
struct DesktopProxy {
  std::string mode = {};  // "none", "manual" or "auto"; "windows": the texts below
  std::string httpHost = {}, httpsHost = {};
  int httpPort = 0, httpsPort = 0;
  std::vector<std::string> ignoreHosts = {};
  std::string autoconfigURL = {};
  // Windows gives its settings as texts, as the user wrote them: the proxy list
  // ("http=host:port;https=host:port" or "host:port") and the bypass list
  // ("<local>;*.corp"); and whether automatic detection is on.
  std::string proxyList = {}, bypassList = {};
  bool autoDetect = false;
};

// Fails when there are no settings to read (Linux: the settings schema is not installed).
[[nodiscard]] Result<DesktopProxy> ReadDesktopProxy();

// Whether the system evaluates a proxy script or automatic detection for the launcher
// (ResolveProxyScript); false on Linux.
extern const bool kSystemResolvesProxyScripts;

// The proxy that the system's evaluation of the script at `autoconfigURL` (or of
// automatic detection) names for `url`: a proxy list as above, "" for a direct
// connection. On Windows, WinHTTP fetches and runs the script in its own service.
[[nodiscard]] Result<std::string> ResolveProxyScript(std::string_view url, const std::string& autoconfigURL,
                                                     bool autoDetect);

}  // namespace vxo::platform
