/*
 * Pins the unknown-key report, the help text and the redaction of logged arguments to exact
 * strings, so renaming a setting or changing the layout of the help shows up here.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

#include "config/config.h"

namespace vxo::config {
namespace {

TEST(Settings, UnknownKeysAndTheirClosestSetting) {
  Properties props = {{"Launchpath", "/x"}, {"FulCheck", "true"}, {"Headless", "true"},
                      {"ManifestURL", "https://a"}, {"Zebra", "1"}};
  auto unknown = UnknownKeys(props);
  ASSERT_EQ(unknown.size(), 3u);
  // Results come in key order, not as written above. "Launchpath" differs from its setting only in
  // case and is still unknown.
  EXPECT_EQ(unknown[0].key, "FulCheck");
  EXPECT_EQ(unknown[0].closest, "FullCheck");
  EXPECT_EQ(unknown[1].key, "Launchpath");
  EXPECT_EQ(unknown[1].closest, "LaunchPath");
  EXPECT_EQ(unknown[2].key, "Zebra");
  EXPECT_FALSE(unknown[2].closest);
}

TEST(Settings, EveryCompiledInKeyIsKnownAndHelpNamesIt) {
  auto compiled = CompiledIn();
  ASSERT_TRUE(compiled) << compiled.error().Message();
  EXPECT_TRUE(UnknownKeys(*compiled).empty());
  std::string usage = Usage(*compiled);
  // The trailing " (" keeps a name from being found as the mere beginning of a longer one.
  for (const Setting& s : Settings()) EXPECT_NE(usage.find("--" + std::string(s.name) + " ("), std::string::npos);
  EXPECT_NE(usage.find("--DownloadParallelism (integer) [6]"), std::string::npos) << usage;
}

// "--Token" has no "=" and so no value to hide; "x=y" goes as a whole, and an empty value is
// replaced too.
TEST(Settings, SecretsAreRedacted) {
  const std::vector<std::string> args = {"--AccountPassword=abc", "--Token", "--ApiSecret=x=y", "--LaunchPath=/a",
                                         "--authTOKEN="};
  EXPECT_EQ(RedactArgs(args), (std::vector<std::string>{"--AccountPassword=<redacted>", "--Token",
                                                        "--ApiSecret=<redacted>", "--LaunchPath=/a",
                                                        "--authTOKEN=<redacted>"}));
}

}  // namespace
}  // namespace vxo::config
