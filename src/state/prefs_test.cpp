#include "state/prefs.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vxo::state {
namespace {

TEST(Prefs, TheEncodedNameComesFirstAndEmptyValuesDoNotCount) {
  const Prefs node = {{"/L/A/S/T_/U/S/E/R", "Old.Hand "}, {"LAST_USER", "plain"}, {"/Language", ""},
                      {"Language", "LANGUAGE_RUSSIAN"}, {"/Only/Encoded", "/A"}};
  EXPECT_EQ(decodePrefsValue(node, "LAST_USER"), "Old.Hand ");
  EXPECT_EQ(decodePrefsValue(node, "Language"), "LANGUAGE_RUSSIAN");
  EXPECT_EQ(decodePrefsValue(node, "OnlyEncoded"), "/A");  // taken as stored
  EXPECT_EQ(decodePrefsValue(node, "Missing"), "");
  EXPECT_EQ(decodePrefsValue({{"last_user", "x"}}, "LAST_USER"), "");
}

TEST(Prefs, AMissingNodeIsNotFound) {
  testing::TempDir dir;
#ifdef _WIN32
  const std::string missing = "HKCU\\Software\\VXOstrel-tests\\no such node";
#else
  const std::string missing = dir / "no such node/prefs.xml";
#endif
  auto node = ReadPrefs(missing);
  ASSERT_FALSE(node.has_value());
  EXPECT_TRUE(IsFsError(node.error(), FsError::NotFound)) << node.error().Message();
}

}  // namespace
}  // namespace vxo::state
