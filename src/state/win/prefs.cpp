// The earlier launcher's preferences node in the registry: every REG_SZ value of the
// key, by its name as stored.
#include <windows.h>

#include <cstring>
#include <string>

#include "base/fmt.h"
#include "base/utf8.h"
#include "state/prefs.h"
#include "state/state.h"

#ifndef VXOSTREL_LEGACY_PREFS_NODE
#error "VXOSTREL_LEGACY_PREFS_NODE names the earlier launcher's preferences node"
#endif

namespace vxo::state {
namespace {

std::string fromWide(const wchar_t* w, size_t n) {
  while (n > 0 && w[n - 1] == L'\0') --n;  // the terminating zeros, as many as were stored
  return utf8::FromUTF16(std::u16string_view(reinterpret_cast<const char16_t*>(w), n));
}

}  // namespace

// The node's elements ("vxostrel/launcher") as keys below the preferences root, each in
// the escaped form the earlier launcher wrote its names in.
std::string DefaultPrefsLocation() {
  std::string location = "HKCU\\Software\\JavaSoft\\Prefs";
  std::string_view node = VXOSTREL_LEGACY_PREFS_NODE;
  while (!node.empty()) {
    const size_t slash = node.find('/');
    if (std::string_view part = node.substr(0, slash); !part.empty()) {
      location += '\\';  // appended in two steps: GCC 12 misreads "\\" + text at -O3 (-Wrestrict)
      location += encodePrefsName(part);
    }
    node = slash == std::string_view::npos ? std::string_view() : node.substr(slash + 1);
  }
  return location;
}

Result<Prefs> ReadPrefs(const std::string& location) {
  if (!location.starts_with("HKCU\\")) return Fail(Errorf("preferences: %q is not a key of HKCU", location));
  const std::u16string path = utf8::ToUTF16(std::string_view(location).substr(5));
  HKEY key = nullptr;
  LSTATUS rc = ::RegOpenKeyExW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t*>(path.c_str()), 0,
                               KEY_QUERY_VALUE, &key);
  if (rc != ERROR_SUCCESS) return Fail(WindowsError("preferences: opening " + location, static_cast<unsigned long>(rc)));
  DWORD values = 0, maxName = 0, maxData = 0;
  rc = ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &maxName, &maxData,
                          nullptr, nullptr);
  Prefs out;
  std::wstring name(maxName + 1, L'\0');
  std::wstring data(maxData / 2 + 1, L'\0');
  for (DWORD i = 0; rc == ERROR_SUCCESS && i < values; ++i) {
    DWORD nameLen = static_cast<DWORD>(name.size()), dataLen = static_cast<DWORD>(data.size() * 2), type = 0;
    LSTATUS got = ::RegEnumValueW(key, i, name.data(), &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                                  &dataLen);
    if (got == ERROR_NO_MORE_ITEMS) break;
    if (got != ERROR_SUCCESS || type != REG_SZ) continue;  // changed meanwhile, or not a text: not an entry
    out.insert_or_assign(fromWide(name.data(), nameLen), fromWide(data.data(), dataLen / 2));
  }
  ::RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return Fail(WindowsError("preferences: reading " + location, static_cast<unsigned long>(rc)));
  return out;
}

}  // namespace vxo::state
