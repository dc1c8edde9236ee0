#include <cstdlib>
#include <string_view>

#include "base/filepath.h"
#include "platform/dirs.h"

namespace vxo::platform {
namespace {

std::string_view env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string_view(v) : std::string_view();
}

}  // namespace

Result<std::string> UserCacheDir() {
  std::string_view xdg = env("XDG_CACHE_HOME");
  if (!xdg.empty()) {
    if (!filepath::IsAbs(xdg)) return Fail(Error("path in $XDG_CACHE_HOME is relative"));
    return std::string(xdg);
  }
  std::string_view home = env("HOME");
  if (home.empty()) return Fail(Error("neither $XDG_CACHE_HOME nor $HOME are defined"));
  return filepath::Join({home, ".cache"});
}

std::string TempDir() {
  std::string_view tmp = env("TMPDIR");
  return tmp.empty() ? std::string("/tmp") : std::string(tmp);
}

}  // namespace vxo::platform
