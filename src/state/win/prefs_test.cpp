// The earlier launcher's node in the registry: its REG_SZ values by their stored names.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "state/prefs.h"
#include "support/temp_registry.h"

namespace vxo::state {
namespace {

using platform::registry::Access;
using platform::registry::Key;
using platform::registry::Type;

// Each entry the node stores is either a text value that must come back under its escaped name, or
// a value of another type that must be left out.
TEST(WindowsPrefs, TheNodesTextValuesAsStored) {
  vxo::testing::TempRegistry store;
  const std::string node = "Software\\JavaSoft\\Prefs\\vxostrel\\launcher";
  {
    auto key = Key::Open(store, node, Access::Set, true);
    ASSERT_TRUE(key) << key.error().Message();
    // The slash in the value must survive, since only names are escaped; the Cyrillic letters
    // check the conversion to and from UTF-16.
    ASSERT_TRUE(key->SetText("/L/A/S/T_/U/S/E/R", "Игрок/One"));
    // An empty text is still an entry, not a missing one.
    ASSERT_TRUE(key->SetText("/Language", ""));
    // ReadPrefs keeps REG_SZ alone, so this value and the next two must not appear in the result.
    ASSERT_TRUE(key->Set("Expanded", {Type::EXPAND_SZ, "%APPDATA%"}));
    ASSERT_TRUE(key->SetDword("Number", 7));
    ASSERT_TRUE(key->SetBinary("Bytes", "ab"));
  }
  auto prefs = ReadPrefs(store.store() + "\\" + node);
  ASSERT_TRUE(prefs) << prefs.error().Message();
  EXPECT_EQ(*prefs, (Prefs{{"/L/A/S/T_/U/S/E/R", "Игрок/One"}, {"/Language", ""}}));
  EXPECT_EQ(decodePrefsValue(*prefs, "LAST_USER"), "Игрок/One");

  // Refused by the prefix check, before the registry is touched.
  EXPECT_FALSE(ReadPrefs("Software\\JavaSoft\\Prefs").has_value()) << "not a key of HKCU";
  if (std::string_view(VXOSTREL_LEGACY_PREFS_NODE) == "vxostrel/launcher") {
    EXPECT_EQ(DefaultPrefsLocation(), "HKCU\\Software\\JavaSoft\\Prefs\\vxostrel\\launcher");
  }
}

}  // namespace
}  // namespace vxo::state
