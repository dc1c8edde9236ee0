/*
 * Works out which proxy address a request URL should use, where an empty string means a direct
 * connection. SplitURL underlies the rest: it takes addresses apart, and the list parser and the
 * choosers rely on it to reject malformed ones. Desktop settings pass through systemProxyFrom into
 * a SystemProxy, whose map is keyed by request scheme, with "" as the fallback entry. ChooseProxy
 * then tries environmentProxy, the desktop's bypass list and that map, in this order. The
 * functions keep no state between calls, but the environment is read afresh on each choice.
 */
#include "netclient/proxy.h"

#include <cstdlib>

#include "base/ascii.h"
#include "base/fmt.h"
#include "platform/desktop_proxy.h"

namespace vxo::netclient {
namespace {

// A variable that is set but empty counts as unset, so the lower-case name still gets its turn.
std::string env(const char* upper, const char* lowerName) {
  if (const char* v = std::getenv(upper); v && *v) return v;
  if (const char* v = std::getenv(lowerName); v && *v) return v;
  return {};
}

// NO_PROXY: "*" exempts everything; otherwise comma-separated hosts or domains
// (".example" or "example" both cover the domain and its sub-domains), optionally
// with a port.
bool noProxyExempts(std::string_view noProxy, const URLParts& u) {
  std::string host = ascii::ToLower(u.host);
  size_t pos = 0;
  // The bound is inclusive because a trailing comma leaves pos equal to the size; the last item
  // moves pos to size + 1, which ends the loop.
  while (pos <= noProxy.size()) {
    size_t comma = noProxy.find(',', pos);
    std::string item = ascii::ToLower(ascii::Trim(noProxy.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos)));
    pos = comma == std::string_view::npos ? noProxy.size() + 1 : comma + 1;
    if (item.empty()) continue;
    if (item == "*") return true;
    if (size_t colon = item.rfind(':'); colon != std::string::npos && item.find(']') == std::string::npos &&
                                        item.find(':') == colon) {
      // Ports are compared as text, so the caller must have filled in the default port for an item
      // like "host:443" to match a URL without one.
      if (item.substr(colon + 1) != u.port) continue;
      item = item.substr(0, colon);
    }
    if (item.starts_with("*.")) item = item.substr(1);
    // A leading dot covers the bare domain too: ".corp" matches "x.corp" and "corp". For an item
    // without a dot, one is put in front before the suffix test, so "example" does not match
    // "myexample".
    if (item.starts_with(".")) {
      if (host.ends_with(item) || host == item.substr(1)) return true;
    } else if (host == item || host.ends_with("." + item)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The host keeps the case it was written in, so callers that compare hosts lower it themselves.
// The port stays "" when the URL has none; no default is filled in here.
Result<URLParts> SplitURL(std::string_view url) {
  size_t sep = url.find("://");
  if (sep == std::string_view::npos) return Fail(Errorf("%q is not a URL", url));
  URLParts u;
  u.scheme = ascii::ToLower(url.substr(0, sep));
  std::string_view rest = url.substr(sep + 3);
  // The authority is cut off first, so that an "@" or ":" in the path or query is not taken for
  // user info or a port.
  size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  u.path = end == std::string_view::npos ? "/" : std::string(rest.substr(end));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  // Brackets are handled before the search for a port, since an IPv6 host has colons of its own:
  // "[::1]:8080" gives host "::1" and port "8080".
  if (authority.starts_with("[")) {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return Fail(Errorf("%q is not a URL", url));
    u.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (after.starts_with(":")) u.port = std::string(after.substr(1));
  } else if (size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    u.host = std::string(authority.substr(0, colon));
    u.port = std::string(authority.substr(colon + 1));
  } else {
    u.host = std::string(authority);
  }
  for (char c : u.port) {
    if (c < '0' || c > '9') return Fail(Errorf("%q has an invalid port", url));
  }
  return u;
}

// Runs of separators produce empty pieces, which are dropped, so " a;b" gives two items.
std::vector<std::string> splitProxyList(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= text.size()) {
    size_t j = text.find_first_of("\t ;\n", i);
    if (j == std::string_view::npos) j = text.size();
    std::string_view piece = ascii::Trim(text.substr(i, j - i));
    if (!piece.empty()) out.emplace_back(piece);
    i = j + 1;
  }
  return out;
}

// An unusable item is skipped and does not spoil the others, so the result may be empty but there
// is no error to handle.
std::map<std::string, std::string> parseProxyList(std::string_view text) {
  std::map<std::string, std::string> proxies;
  for (const std::string& item : splitProxyList(text)) {
    std::string key, address;
    if (size_t eq = item.find('='); eq != std::string::npos) {
      key = ascii::ToLower(ascii::Trim(std::string_view(item).substr(0, eq)));
      address = std::string(ascii::Trim(std::string_view(item).substr(eq + 1)));
    } else {
      address = item;
    }
    // The key is "" when the item has no "=", which makes it the entry for schemes without their
    // own.
    if (address.empty() || (key != "" && key != "http" && key != "https")) continue;
    if (address.find("://") == std::string::npos) address = "http://" + address;
    auto parts = SplitURL(address);
    if (!parts || parts->host.empty()) continue;
    // With a repeated key the later item wins.
    proxies.insert_or_assign(key, address);
  }
  return proxies;
}

std::string hostPort(std::string_view proxyURL) {
  auto parts = SplitURL(proxyURL);
  if (!parts) return std::string(proxyURL);
  std::string host = parts->host.find(':') != std::string::npos ? "[" + parts->host + "]" : parts->host;
  return parts->port.empty() ? host : host + ":" + parts->port;
}

// Unlike NO_PROXY, a plain entry here exempts only that exact host, not its sub-domains.
bool SystemProxy::bypasses(std::string_view hostIn) const {
  std::string host = ascii::ToLower(hostIn);
  for (const std::string& raw : Bypass) {
    std::string entry = ascii::ToLower(ascii::Trim(raw));
    if (entry.empty()) continue;
    if (entry == "<local>" && host.find('.') == std::string::npos) return true;
    if (entry == host) return true;
    // "*.example" leaves the suffix ".example", so "cdn.example" matches but "example" does not. A
    // lone "*" leaves an empty suffix, which matches every host.
    if (entry.starts_with("*") && host.ends_with(entry.substr(1))) return true;
    if (!entry.starts_with("*") && entry.ends_with("*") && host.starts_with(entry.substr(0, entry.size() - 1))) {
      return true;
    }
  }
  return false;
}

std::string SystemProxy::Describe() const {
  std::vector<std::string> parts;
  for (const auto& [key, address] : Proxies) parts.push_back(key.empty() ? hostPort(address) : key + "=" + hostPort(address));
  if (parts.empty()) parts.push_back("none");
  if (!AutoConfigURL.empty()) parts.push_back("auto-config script at " + AutoConfigURL + " (not evaluated)");
  if (AutoDetect) parts.push_back("auto-detect (WPAD) enabled (not evaluated)");
  if (!Bypass.empty()) {
    std::string joined;
    for (size_t i = 0; i < Bypass.size(); ++i) joined += (i ? "," : "") + Bypass[i];
    parts.push_back("bypass: " + joined);
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "; " : "") + parts[i];
  return out;
}

// A mode other than these three leaves the result empty, even if hosts are filled in.
SystemProxy systemProxyFrom(const platform::DesktopProxy& desktop) {
  SystemProxy p;
  if (desktop.mode == "windows") {
    p.Proxies = parseProxyList(desktop.proxyList);
    p.Bypass = splitProxyList(desktop.bypassList);
    p.AutoConfigURL = desktop.autoconfigURL;
    p.AutoDetect = desktop.autoDetect;
  } else if (desktop.mode == "manual") {
    if (!desktop.httpHost.empty() && desktop.httpPort > 0) {
      p.Proxies["http"] = Sprintf("http://%s:%d", desktop.httpHost, desktop.httpPort);
    }
    if (!desktop.httpsHost.empty() && desktop.httpsPort > 0) {
      p.Proxies["https"] = Sprintf("http://%s:%d", desktop.httpsHost, desktop.httpsPort);
    }
    p.Bypass = desktop.ignoreHosts;
  } else if (desktop.mode == "auto") {
    p.AutoConfigURL = desktop.autoconfigURL;
    // Automatic mode without a script address means detection.
    p.AutoDetect = desktop.autoconfigURL.empty();
  }
  return p;
}

Result<SystemProxy> ReadSystemProxy() {
  auto desktop = platform::ReadDesktopProxy();
  if (!desktop) return Fail(desktop);
  return systemProxyFrom(*desktop);
}

std::optional<std::string> environmentProxy(std::string_view url) {
  auto u = SplitURL(url);
  if (!u) return std::nullopt;
  std::string proxy = u->scheme == "https" ? env("HTTPS_PROXY", "https_proxy") : env("HTTP_PROXY", "http_proxy");
  if (proxy.empty()) return std::nullopt;
  // The default port is filled in only for the NO_PROXY comparison.
  std::string port = u->port.empty() ? (u->scheme == "https" ? "443" : "80") : u->port;
  URLParts withPort = *u;
  withPort.port = port;
  if (noProxyExempts(env("NO_PROXY", "no_proxy"), withPort)) return std::nullopt;
  if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
  auto parsed = SplitURL(proxy);
  if (!parsed || parsed->host.empty()) return std::nullopt;
  return proxy;
}

std::string proxyFromList(std::string_view list, std::string_view url) {
  const auto proxies = parseProxyList(list);
  auto u = SplitURL(url);
  if (!u) return "";
  if (auto it = proxies.find(u->scheme); it != proxies.end()) return it->second;
  if (auto it = proxies.find(""); it != proxies.end()) return it->second;
  return "";
}

// An exemption by NO_PROXY looks the same as no environment proxy, so the desktop's settings are
// still consulted. Settings that only name a script are not Configured and give "".
std::string ChooseProxy(const SystemProxy& system, std::string_view url) {
  if (auto fromEnv = environmentProxy(url)) return *fromEnv;
  auto u = SplitURL(url);
  if (!u || !system.Configured() || system.bypasses(u->host)) return "";
  if (auto it = system.Proxies.find(u->scheme); it != system.Proxies.end()) return it->second;
  if (auto it = system.Proxies.find(""); it != system.Proxies.end()) return it->second;
  return "";
}

}  // namespace vxo::netclient
