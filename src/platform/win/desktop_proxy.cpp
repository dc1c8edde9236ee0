#include "platform/desktop_proxy.h"

#include <windows.h>
#include <winhttp.h>

#include "platform/native_path.h"

namespace vxo::platform {
namespace {

// The text of a string WinHTTP allocated, which is then released.
std::string take(LPWSTR text) {
  if (!text) return {};
  std::string out = NativeText(text);
  GlobalFree(text);
  return out;
}

// One WinHTTP session for the process's questions about proxies, with time limits
// for fetching a script; never closed.
HINTERNET session() {
  static HINTERNET s = [] {
    HINTERNET h = WinHttpOpen(L"VXOstrelLauncher", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
    if (h) WinHttpSetTimeouts(h, 10000, 10000, 10000, 10000);
    return h;
  }();
  return s;
}

}  // namespace

const bool kSystemResolvesProxyScripts = true;

Result<DesktopProxy> ReadDesktopProxy() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
    return Fail(WindowsError("WinHttpGetIEProxyConfigForCurrentUser", GetLastError()));
  }
  DesktopProxy p;
  p.mode = "windows";
  p.autoDetect = config.fAutoDetect != FALSE;
  p.autoconfigURL = take(config.lpszAutoConfigUrl);
  p.proxyList = take(config.lpszProxy);
  p.bypassList = take(config.lpszProxyBypass);
  return p;
}

Result<std::string> ResolveProxyScript(std::string_view url, const std::string& autoconfigURL, bool autoDetect) {
  HINTERNET s = session();
  if (!s) return Fail(WindowsError("WinHttpOpen", GetLastError()));
  WINHTTP_AUTOPROXY_OPTIONS options{};
  // Never in this process: the system's proxy service fetches and runs the script.
  options.dwFlags = WINHTTP_AUTOPROXY_RUN_OUTPROCESS_ONLY;
  const std::wstring script = NativePath(autoconfigURL);
  if (autoDetect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (!autoconfigURL.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = script.c_str();
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  if (!WinHttpGetProxyForUrl(s, NativePath(url).c_str(), &options, &info)) {
    return Fail(WindowsError("WinHttpGetProxyForUrl", GetLastError()));
  }
  std::string proxy = take(info.lpszProxy);
  take(info.lpszProxyBypass);
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) proxy.clear();
  return proxy;
}

}  // namespace vxo::platform
