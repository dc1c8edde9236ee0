// The desktop's proxy settings as the launcher uses them, and the choice of proxy
// for one request: the environment (HTTPS_PROXY, HTTP_PROXY, NO_PROXY) first, then
// the desktop's proxy unless the host is exempt, else a direct connection. A proxy
// auto-configuration script is never fetched or run by the launcher; on Windows the
// system is asked what it names (ScriptProxy).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vxo::platform {
struct DesktopProxy;
}

namespace vxo::netclient {

struct SystemProxy {
  // Scheme key ("", "http", "https") → proxy address ("http://host:port").
  std::map<std::string, std::string> Proxies;
  std::vector<std::string> Bypass;  // as written in the settings
  std::string AutoConfigURL;
  bool AutoDetect = false;

  bool Configured() const { return !Proxies.empty(); }
  bool UsesScript() const { return !AutoConfigURL.empty() || AutoDetect; }
  // One line for the log: "https=proxy2:8443; bypass: <local>,*.corp".
  std::string Describe() const;
  // Whether `host` (no port) is exempt from the proxy.
  bool bypasses(std::string_view host) const;
};

// The current user's desktop proxy settings; an error when there are none to read.
[[nodiscard]] Result<SystemProxy> ReadSystemProxy();
// The settings as the desktop gives them (GNOME's keys, or Windows' texts).
SystemProxy systemProxyFrom(const platform::DesktopProxy& desktop);

// Items of a proxy or bypass text, split at tabs, spaces, ";" and line feeds.
std::vector<std::string> splitProxyList(std::string_view text);

// "http=proxy1:8080;https=proxy2:8443" or "proxy3:3128" → scheme key → proxy address.
// Items for other schemes (ftp, socks) are ignored.
std::map<std::string, std::string> parseProxyList(std::string_view text);

// Host and port of a proxy address ("http://p:8080" → "p:8080").
std::string hostPort(std::string_view proxyURL);

// The proxy the environment names for a request to `url` (https or http): nullopt
// when it names none or exempts the host; "" is never returned.
std::optional<std::string> environmentProxy(std::string_view url);

// The entry of a proxy list ("http=p:80;https=p2:443", "p:3128") for the scheme of
// `url`, else the entry for every scheme, else "".
std::string proxyFromList(std::string_view list, std::string_view url);

// The proxy for one request: environment, then the desktop settings, else "" (direct).
std::string ChooseProxy(const SystemProxy& system, std::string_view url);

// The lower-case scheme and host (no port, no brackets) of an address.
struct URLParts {
  std::string scheme, host, port, path;  // path includes query
};
[[nodiscard]] Result<URLParts> SplitURL(std::string_view url);

}  // namespace vxo::netclient
