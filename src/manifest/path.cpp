#include "base/ascii.h"
#include "base/filepath.h"
#include "base/fmt.h"
#include "manifest/manifest.h"

namespace vxo::manifest {

Result<std::string> NormalizePath(std::string_view path) {
  if (path.empty()) return Fail(Error("empty path"));
  std::string slashed(path);
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  std::string clean = filepath::Clean(slashed);
  if (clean.starts_with("/") || clean.starts_with("../") || clean == "..") {
    return Fail(Errorf("path %q escapes the client directory", path));
  }
  if (clean.size() >= 2 && clean[1] == ':') return Fail(Errorf("path %q is absolute", path));
  if (clean == ".") return Fail(Errorf("path %q does not name a file", path));
  return clean;
}

Result<void> ValidateHTTPS(std::string_view url) {
  if (url.empty()) return Fail(Error("missing URL"));
  constexpr std::string_view kScheme = "https://";
  bool https = url.size() >= kScheme.size();
  for (size_t i = 0; https && i < kScheme.size(); ++i) {
    https = ascii::Lower(url[i]) == kScheme[i];
  }
  if (!https) return Fail(Errorf("URL %q is not HTTPS; the launcher only downloads over HTTPS", url));
  return {};
}

}  // namespace vxo::manifest
