// The launcher's registry key, for the tests of the launcher program on Windows.
#include <windows.h>

#include "support/launcher_state.h"

namespace vxo::testing {
namespace {
constexpr wchar_t kKey[] = L"Software\\VXOstrel\\Launcher";
}

void ForgetLauncherState() {
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kKey);  // what is below it
  ::RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
}

bool LauncherStateExists() {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  ::RegCloseKey(key);
  return true;
}

}  // namespace vxo::testing
