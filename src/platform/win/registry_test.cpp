// The Windows store: the registry itself, as other programs see it.
#include <windows.h>
#include <sddl.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "support/temp_registry.h"

namespace vxo::platform::registry {
namespace {

constexpr std::string_view kLauncher = "Software\\VXOstrel\\Launcher";

// The key of a test store's `path`, opened straight through the system.
HKEY rawKey(const std::string& store, std::string_view path, REGSAM sam) {
  std::string full = store.substr(5) + "\\" + std::string(path);
  HKEY key = nullptr;
  EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, std::wstring(full.begin(), full.end()).c_str(), 0, nullptr, 0, sam,
                              nullptr, &key, nullptr),
            ERROR_SUCCESS)
      << full;
  return key;
}

std::string rawBytes(HKEY key, const wchar_t* name, DWORD& type) {
  BYTE buf[256];
  DWORD size = sizeof buf;
  EXPECT_EQ(::RegQueryValueExW(key, name, nullptr, &type, buf, &size), ERROR_SUCCESS);
  return std::string(reinterpret_cast<const char*>(buf), size);
}

TEST(WindowsRegistry, StoresAreTheHiveOrAKeyBelowIt) {
  EXPECT_EQ(DefaultPath().value_or("?"), "HKCU");
  for (const char* bad : {"", "HKLM", "hkcu:", "HKCU\\", "HKCU\\\\Software", "C:/registry.db"}) {
    auto key = Key::Open(bad, kLauncher, Access::Query, true);
    ASSERT_FALSE(key) << bad;
    EXPECT_FALSE(Is(key.error(), kNotFound)) << key.error().Message();
    EXPECT_TRUE(key.error().Message().starts_with("registry: ")) << key.error().Message();
  }
  // A test store keeps the launcher's key below its own key, not in the user's.
  testing::TempRegistry store;
  ASSERT_TRUE(Key::Open(store, kLauncher, Access::Set, true)->SetText("Language", "ru"));
  HKEY raw = rawKey(store, kLauncher, KEY_QUERY_VALUE);
  DWORD type = 0;
  EXPECT_EQ(rawBytes(raw, L"Language", type), std::string("r\0u\0\0\0", 6));
  EXPECT_EQ(type, DWORD(REG_SZ));
  ::RegCloseKey(raw);
}

// Texts are stored as other programs write them (UTF-16 with one terminating zero) and
// read back whether another program stored none, one or two.
TEST(WindowsRegistry, TextsAreUTF16AsOtherProgramsKeepThem) {
  testing::TempRegistry store;
  ASSERT_TRUE(Key::Open(store, kLauncher, Access::Set, true)->SetText("Player", "Игрок"));
  HKEY raw = rawKey(store, kLauncher, KEY_QUERY_VALUE | KEY_SET_VALUE);
  DWORD type = 0;
  EXPECT_EQ(rawBytes(raw, L"Player", type), std::string("\x18\x04\x33\x04\x40\x04\x3e\x04\x3a\x04\0\0", 12));
  struct Case {
    const wchar_t* name;
    std::wstring stored;
  };
  const Case cases[] = {{L"None", std::wstring(L"abc")}, {L"One", std::wstring(L"abc", 4)},
                        {L"Two", std::wstring(L"abc\0\0", 5)}};
  for (const Case& c : cases) {
    ASSERT_EQ(::RegSetValueExW(raw, c.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(c.stored.data()),
                               static_cast<DWORD>(c.stored.size() * 2)),
              ERROR_SUCCESS);
  }
  ::RegCloseKey(raw);
  auto key = Key::Open(store, kLauncher, Access::Query, false);
  ASSERT_TRUE(key) << key.error().Message();
  EXPECT_EQ(key->GetText("Player").value_or("?"), "Игрок");
  for (const char* name : {"None", "One", "Two"}) EXPECT_EQ(key->GetText(name).value_or("?"), "abc") << name;
}

// A key whose security refuses to set values: the open for writing is refused as the
// registry's "access denied" and reading goes on.
TEST(WindowsRegistry, AKeyThatRefusesWritesStillReads) {
  testing::TempRegistry store;
  ASSERT_TRUE(Key::Open(store, kLauncher, Access::Set, true)->SetDword("VcredistInstalled", 1));
  HKEY raw = rawKey(store, kLauncher, WRITE_DAC);
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(D;;0x0002;;;WD)(A;;KA;;;WD)",
                                                                     SDDL_REVISION_1, &sd, nullptr));
  ASSERT_EQ(::RegSetKeySecurity(raw, DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
  ::LocalFree(sd);
  ::RegCloseKey(raw);

  auto write = Key::Open(store, kLauncher, Access::Set, true);
  ASSERT_FALSE(write);
  EXPECT_TRUE(Is(write.error(), kAccessDenied)) << write.error().Message();
  EXPECT_FALSE(Is(write.error(), kNotFound));
  auto read = Key::Open(store, kLauncher, Access::Query, true);
  ASSERT_TRUE(read) << read.error().Message();
  EXPECT_EQ(read->GetInteger("VcredistInstalled").value_or(9), 1u);
}

}  // namespace
}  // namespace vxo::platform::registry
