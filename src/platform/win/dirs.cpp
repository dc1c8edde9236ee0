// The current user's folders on Windows: the known folders of the shell, and the
// temporary folder. The cache, configuration and data folders are all the local
// application-data folder (%LOCALAPPDATA%): nothing of the launcher roams.
#include <windows.h>
#include <shlobj.h>

#include "platform/dirs.h"
#include "platform/native_path.h"

namespace vxo::platform {
namespace {

Result<std::string> knownFolder(const KNOWNFOLDERID& id, std::string_view name) {
  PWSTR path = nullptr;
  const HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  std::wstring wide = SUCCEEDED(hr) && path ? std::wstring(path) : std::wstring();
  ::CoTaskMemFree(path);
  if (wide.empty()) return Fail(WindowsError("the " + std::string(name) + " folder", static_cast<unsigned long>(hr)));
  return NativeText(wide);
}

}  // namespace

Result<std::string> UserCacheDir() { return knownFolder(FOLDERID_LocalAppData, "local application-data"); }
Result<std::string> UserHomeDir() { return knownFolder(FOLDERID_Profile, "user profile"); }
Result<std::string> UserConfigDir() { return UserCacheDir(); }
Result<std::string> UserDataDir() { return UserCacheDir(); }

std::string TempDir() {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = ::GetTempPathW(MAX_PATH + 1, buf);
  if (n == 0 || n > MAX_PATH) return "C:\\Windows\\Temp";
  std::wstring path(buf, n);
  if (path.size() > 3 && path.back() == L'\\') path.pop_back();  // "C:\" keeps its separator
  return NativeText(path);
}

}  // namespace vxo::platform
