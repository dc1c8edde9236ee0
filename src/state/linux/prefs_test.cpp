#include "state/linux/prefs_xml.h"

#include <gtest/gtest.h>

namespace vxo::state {
namespace {

TEST(Prefs, ParsesEntriesAndRejectsOtherDocuments) {
  auto p = ParsePrefs(R"(<!DOCTYPE map SYSTEM "http://java.sun.com/dtd/preferences.dtd">
<map MAP_XML_VERSION="1.0"><entry key="a" value="1 &amp; 2"/><entry key="/Language" value="ru"/></map>)");
  ASSERT_TRUE(p.has_value()) << p.error().Message();
  EXPECT_EQ(*p, (Prefs{{"a", "1 & 2"}, {"/Language", "ru"}}));
  EXPECT_EQ(decodePrefsValue(*p, "Language"), "ru");
  EXPECT_EQ(decodePrefsValue(*p, "a"), "1 & 2");
  EXPECT_EQ(decodePrefsValue(*p, "LAST_USER"), "");

  for (const char* bad : {"", "<map>", "<other/>", "<map><entry key=\"a\"/></map>"}) {
    EXPECT_FALSE(ParsePrefs(bad).has_value()) << bad;
  }
  auto missing = ReadPrefs("/nonexistent/prefs.xml");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(ErrnoOf(missing.error()), ENOENT);
}

TEST(Prefs, TheDeploymentsFileInTheHomeFolder) {
  const char* home = std::getenv("HOME");
  std::string saved = home ? home : "";
  ::setenv("HOME", "/home/player", 1);
  EXPECT_EQ(DefaultPrefsLocation(), "/home/player/.java/.userPrefs/" VXOSTREL_LEGACY_PREFS_NODE "/prefs.xml");
  home ? ::setenv("HOME", saved.c_str(), 1) : ::unsetenv("HOME");
}

}  // namespace
}  // namespace vxo::state
