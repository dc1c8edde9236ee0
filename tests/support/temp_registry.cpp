/*
 * Gives each test its own registry store: a freshly created key of the current user on Windows, a
 * database path inside an owned TempDir elsewhere. The constructor fills store_, and destruction
 * removes what lies there.
 */
#include "support/temp_registry.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <random>
#include <stdexcept>
#endif

#include "support/temp_dir.h"

namespace vxo::testing {

#ifdef _WIN32
namespace {
constexpr wchar_t kParent[] = L"Software\\VXOstrel-tests";
}

TempRegistry::TempRegistry() {
  std::random_device random;
  for (int attempt = 0; attempt < 100 && store_.empty(); ++attempt) {
    char name[16];
    std::snprintf(name, sizeof name, "%08x", unsigned(random()));
    std::wstring key = std::wstring(kParent) + L"\\" + std::wstring(name, name + 8);
    HKEY h = nullptr;
    DWORD disposition = 0;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &h, &disposition) != 0) {
      continue;
    }
    ::RegCloseKey(h);
    // RegCreateKeyExW also succeeds on a key that already exists, so only a newly created one is
    // taken; otherwise two tests could share a store.
    if (disposition == REG_CREATED_NEW_KEY) store_ = std::string("HKCU\\Software\\VXOstrel-tests\\") + name;
  }
  if (store_.empty()) throw std::runtime_error("making a registry key for a test failed");
}

TempRegistry::~TempRegistry() {
  const std::string below = store_.substr(5);  // without "HKCU\"
  ::RegDeleteTreeW(HKEY_CURRENT_USER, std::wstring(below.begin(), below.end()).c_str());
  ::RegDeleteKeyW(HKEY_CURRENT_USER, std::wstring(below.begin(), below.end()).c_str());
  ::RegDeleteKeyW(HKEY_CURRENT_USER, kParent);  // only once no other test's key is left
}
#else
// dir_ is declared before store_, so the folder exists by the time its path is joined.
TempRegistry::TempRegistry() : dir_(std::make_unique<TempDir>()), store_(*dir_ / "registry.db") {}
TempRegistry::~TempRegistry() = default;
#endif

}  // namespace vxo::testing
