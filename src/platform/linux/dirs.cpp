/*
 * Finds the user's folders from environment variables, treating an empty variable like an unset
 * one. The config and data folders share baseDir, which falls back on UserHomeDir and so on the
 * account record, while the cache and temporary folders use the environment alone. No folder is
 * created or checked for existence.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/dirs.h"

namespace vxo::platform {
namespace {

std::string_view env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string_view(v) : std::string_view();
}

// `variable` when it holds an absolute path, else `under` joined to the home folder.
Result<std::string> baseDir(const char* variable, std::string_view under) {
  // With XDG_CONFIG_HOME set to "conf", the test fails and the result is ".config" under the home
  // folder.
  if (std::string_view v = env(variable); filepath::IsAbs(v)) return std::string(v);
  auto home = UserHomeDir();
  if (!home) return Fail(Errorf("neither $%s nor $HOME are defined", variable));
  return filepath::Join({*home, under});
}

}  // namespace

Result<std::string> UserHomeDir() {
  std::string_view home = env("HOME");
  if (home.empty()) {
    // The record lies in static storage that a later lookup may overwrite, so its text is copied
    // before returning.
    const passwd* pw = ::getpwuid(::geteuid());
    if (pw && pw->pw_dir) home = pw->pw_dir;
  }
  if (home.empty()) return Fail(Error("$HOME is not defined and the account has no home folder"));
  return std::string(home);
}

Result<std::string> UserConfigDir() { return baseDir("XDG_CONFIG_HOME", ".config"); }
Result<std::string> UserDataDir() { return baseDir("XDG_DATA_HOME", ".local/share"); }

Result<std::string> UserCacheDir() {
  std::string_view xdg = env("XDG_CACHE_HOME");
  if (!xdg.empty()) {
    // A relative value is an error here, whereas baseDir passes over it.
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
