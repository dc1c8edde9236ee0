/*
 * Holds the command-line check, the Config accessors, the help text, the README table and the log
 * redaction to the same settings list. Two tests send single key and value pairs through problemOf
 * and compare the message, or its absence, with a table of cases or with what an accessor returns
 * for the same value. The others look at whole texts: the refusal of a command line, the output of
 * --help, the README and the redacted arguments. The README test rewrites the README instead of
 * comparing it when an environment variable asks for that.
 */
#include "config/settings.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "base/base64.h"
#include "config/config.h"

namespace vxo::config {
namespace {

// What the check says of one command-line entry: "" when it is fine.
std::string problemOf(const std::string& key, const std::string& value) {
  // One entry goes in, so the first problem is the one to report; an empty list becomes "", which
  // the callers read as accepted.
  auto problems = CheckArgs({{key, value}});
  return problems.empty() ? "" : problems.front().Message();
}

// Rows sit on both sides of a limit where there is one: 1024 passes for DownloadParallelism, also
// with spaces around it, while 0 and 1025 are refused. An empty value passes for a number too,
// because it counts as not given.
TEST(Settings, CommandLineEntriesAreCheckedByTheirSettingsRule) {
  // Only the start of the message, so the row that uses it matches whether or not a range follows.
  const std::string any = "is not a whole number";
  // The strings are owned because one value, the base64 form of an address, is computed while the
  // table is built. A row may give any piece of the message, such as "of milliseconds", which the
  // range still follows.
  const struct {
    std::string key, value, problem;  // problem: the end of the message, "" when fine
  } cases[] = {
      // Keys.
      {"Launchpath", "/x", "unknown setting \"Launchpath\" on the command line; did you mean \"LaunchPath\"?"},
      {"FulCheck", "true", "unknown setting \"FulCheck\" on the command line; did you mean \"FullCheck\"?"},
      {"Zebra", "1", "unknown setting \"Zebra\" on the command line (--help lists every setting)"},
      {"LaunchPath", ".", ""},
      // Whole numbers within the accessor's range.
      {"DownloadParallelism", "abc", "the value \"abc\" of --DownloadParallelism is not a whole number from 1 to 1024"},
      {"DownloadParallelism", "0", "is not a whole number from 1 to 1024"},
      {"DownloadParallelism", "1025", "is not a whole number from 1 to 1024"},
      {"DownloadParallelism", "true", "is not a whole number from 1 to 1024"},  // --DownloadParallelism alone
      {"DownloadParallelism", " 1024 ", ""},
      {"DownloadParallelism", "", ""},  // empty: not given
      {"HashParallelism", "-3", "is not a whole number from 1 to 1024"},
      {"MinimalExpectedClientFilesCount", "-5", ""},
      {"MinimalExpectedClientFilesCount", "2.5", any},
      {"CheckFilesTaskDownloadFileMaxRetry", "99999999999999999999",
       "is not a whole number from -2147483648 to 2147483647"},
      {"CheckFilesTaskDownloadFileMaxRetry", "+3", ""},
      // Durations and hours.
      {"JsonTimeout", "fast", "is not a whole number of milliseconds from -2147483647 to 2147483647"},
      {"JsonTimeout", "9300000000000", "of milliseconds"},
      {"AcquireLoginTokenTimeout", " -250 ", ""},
      {"ForceFullCheckTime", "2600000", "is not a whole number of hours from -1000000 to 1000000"},
      {"ForceFullCheckTime", "72h", "of hours"},
      {"ForceFullCheckTime", "+2", ""},
      // A byte rate.
      {"MaxDownloadRate", "lots", "the value \"lots\" of --MaxDownloadRate is not a rate in bytes per second"},
      {"MaxDownloadRate", "-1M", "is not a rate"},
      {"MaxDownloadRate", "500 KB/s", ""},
      {"MaxDownloadRate", "1.5MiB", ""},
      // Booleans.
      {"FullCheck", "yes", "the value \"yes\" of --FullCheck is neither true nor false"},
      {"AutoStartUpdate", "1", "is neither true nor false"},
      {"FullCheck", " TRUE ", ""},
      {"SelfUpdateEnabled", "False", ""},
      // A choice, exactly as the console mode compares it.
      {"Progress", "jsno", "the value \"jsno\" of --Progress is not one of: text, json"},
      {"Progress", "JSON", "is not one of: text, json"},
      {"Progress", "json", ""},
      {"Progress", "text", ""},
      {"PreferredCompression", "brotli", "the value \"brotli\" of --PreferredCompression is not one of: zstd, xz, none"},
      {"PreferredCompression", "none", ""},
      // Addresses.
      {"ManifestURL", "https://a.test/m.json, http://127.0.0.1:8080/m.json,", ""},
      {"ManifestURL", "https://a.test/m.json,updates.test/m.json",
       "the value \"https://a.test/m.json,updates.test/m.json\" of --ManifestURL holds \"updates.test/m.json\", which "
       "is not an http:// or https:// address"},
      {"LauncherManifestURL", "https:///m.json", "holds \"https:///m.json\""},
      {"UpdaterDownloadLink", "www.example.test/update", "is not an http:// or https:// address"},
      {"UpdaterDownloadLink", "HTTPS://www.example.test/update", ""},
      {"LogUploadApiEndpoint", base64::Encode("https://support.test/upload"), ""},
      {"LogUploadApiEndpoint", "https://support.test/up load",
       "is not an http:// or https:// address, plainly or in base64"},
      // A key that speaks of a token keeps its value out of the message.
      {"LoginTokenAPIUrl", "ftp://login.test", "the value \"<redacted>\" of --LoginTokenAPIUrl is not an http://"},
      // Text and lists take anything.
      {"Title", "a=b \"quoted\"", ""},
      {"DeleteSettingFileList", " x.ini ;;y.ini;", ""},
      {"Language", "xx", ""},
  };
  for (const auto& c : cases) {
    // The expectations below don't stop the loop, so the trace tells which of the rows failed.
    SCOPED_TRACE(c.key + "=" + c.value);
    std::string problem = problemOf(c.key, c.value);
    // Accepted entries need their own comparison: find("") succeeds at position 0 in any string,
    // so the search below would pass even with a message present.
    if (c.problem.empty()) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
}

// The check refuses exactly the values that an accessor replaces by its default.
TEST(Settings, TheCheckAndTheAccessorsAgree) {
  // Each reader returns int64_t so that counts, durations and a bool (as 0 or 1) go through one
  // comparison. The key is the name in the properties, which can differ from the accessor's:
  // DownloadRetries reads CheckFilesTaskDownloadFileMaxRetry.
  const struct {
    std::string key;
    std::function<int64_t(const Config&)> read;
  } accessors[] = {
      {"DownloadParallelism", [](const Config& c) { return c.DownloadParallelism(); }},
      {"HashParallelism", [](const Config& c) { return c.HashParallelism(); }},
      {"CheckFilesTaskDownloadFileMaxRetry", [](const Config& c) { return c.DownloadRetries(); }},
      {"MinimalExpectedClientFilesCount", [](const Config& c) { return c.MinimalExpectedClientFiles(); }},
      {"JsonTimeout", [](const Config& c) { return c.JSONTimeout().count(); }},
      {"AcquireLoginTokenTimeout", [](const Config& c) { return c.LoginTokenTimeout().count(); }},
      {"CloseLauncherIntervalAfterExecutableLaunch",
       [](const Config& c) { return c.CloseDelayAfterGameLaunch().count(); }},
      {"ForceFullCheckTime", [](const Config& c) { return c.ForceFullCheckInterval().count(); }},
      {"MaxDownloadRate", [](const Config& c) { return c.MaxDownloadRate(); }},
      {"AutoStartUpdate", [](const Config& c) { return c.AutoStartUpdate(); }},
  };
  // Every value is tried on every accessor, so one list serves all the limits: 1024 and 1025 for
  // workers, 1000000 and 1000001 for hours, 2147483647 and 2147483648 for milliseconds.
  // 9300000000000 fits 64 bits as milliseconds, but as nanoseconds it is 9.3e18, above the limit
  // of about 9.22e18. The value of twenty nines doesn't fit even an unsigned 64-bit integer.
  const std::string values[] = {"0", "1", " 7 ", "+6", "1024", "1025", "-3", "abc", "2M", "true", "False",
                                "1000000", "1000001", "-1000001", "2147483647", "2147483648", "-2147483648",
                                "9300000000000", "99999999999999999999", "-9223372036854775808"};
  for (const auto& a : accessors) {
    // The default is read through the accessor from empty properties, so a changed default needs
    // no change here.
    const int64_t def = a.read(Config({}, "1", "/client"));
    for (const std::string& v : values) {
      SCOPED_TRACE(a.key + "=" + v);
      const int64_t got = a.read(Config({{a.key, v}}, "1", "/client"));
      const Setting* s = FindSetting(a.key);
      // Stops the test before the rule is read through a null pointer.
      ASSERT_NE(s, nullptr);
      // A refused number or rate must give the default read above. A refused Bool must give 0,
      // that is false, whatever the default is.
      if (!problemOf(a.key, v).empty()) {
        // What the window's warning says is used instead.
        EXPECT_EQ(got, s->rule.kind == ValueKind::Bool ? 0 : def);
        continue;
      }
      // The parser is picked by the rule's kind, as the check does. value() throws when the parser
      // refuses what the check accepted, which also fails the test. For MaxDownloadRate "2M" gives
      // 2 * 1048576 = 2097152, while the same text is refused for the whole-number settings.
      int64_t expected = s->rule.kind == ValueKind::ByteRate ? ParseByteRate(v).value()
                         : s->rule.kind == ValueKind::Bool   ? int64_t{ParseBool(v).value()}
                                                             : ParseNumber(s->rule, v).value();
      EXPECT_EQ(got, expected);
    }
  }
}

TEST(Settings, CommandLineIsRefusedWithEveryProblemNamed) {
  // A key without "=" is accepted for a Bool setting such as Headless.
  EXPECT_TRUE(CheckCommandLine(std::vector<std::string>{"--Headless", "--LaunchPath=/a", "--Progress=json"}));
  auto both = CheckCommandLine(std::vector<std::string>{"--Headless", "--Launchpath=/a", "--DownloadParallelism=abc"});
  ASSERT_FALSE(both);
  // The problems come in the order of the properties, not of the arguments: DownloadParallelism is
  // named first although it was given last. A line break separates them and none follows the last
  // one.
  EXPECT_EQ(both.error().Message(),
            "the value \"abc\" of --DownloadParallelism is not a whole number from 1 to 1024\n"
            "unknown setting \"Launchpath\" on the command line; did you mean \"LaunchPath\"?");
  auto malformed = CheckCommandLine(std::vector<std::string>{"-x"});
  ASSERT_FALSE(malformed);
  // An argument that can't be split into key and value is refused with the parser's own error,
  // which names no setting.
  EXPECT_EQ(malformed.error().Message(), "config: argument \"-x\" must start with --");
}

// Runs the built-in properties through the same check as a command line, so a key that is renamed
// in one place only, or a built-in value outside its range, shows up here.
TEST(Settings, EveryCompiledInKeyIsKnownAndWellFormedAndHelpNamesIt) {
  auto compiled = CompiledIn();
  ASSERT_TRUE(compiled) << compiled.error().Message();
  // Adds a failure for each problem instead of stopping at the first, so one run lists them all.
  for (const ArgProblem& p : CheckArgs(*compiled)) ADD_FAILURE() << p.Message();
  std::string usage = Usage(*compiled);
  // The " (" after the name keeps a setting from being found through a longer name that starts the
  // same way.
  for (const Setting& s : Settings()) EXPECT_NE(usage.find("--" + std::string(s.name) + " ("), std::string::npos);
  // Pins the layout of one entry: the type in parentheses, the compiled-in value in brackets, then
  // the meaning and the default on an indented line.
  EXPECT_NE(usage.find("  --DownloadParallelism (integer) [6]\n      parallel downloads, 1 to 1024; default: 6\n"),
            std::string::npos)
      << usage;
}

// The README's settings table is the list that --help prints.
TEST(Settings, ReadmeTableIsTheList) {
  // Both markers include their line break, so the text between them starts and ends on whole lines
  // and can be compared byte for byte.
  constexpr std::string_view kBegin = "<!-- settings table: generated from src/config/settings.cpp -->\n";
  constexpr std::string_view kEnd = "<!-- end of the settings table -->\n";
  // Binary mode here and in the write below keeps line breaks as they are in the file on every
  // platform.
  std::ifstream in(VXO_README, std::ios::binary);
  ASSERT_TRUE(in) << VXO_README;
  std::stringstream buf;
  buf << in.rdbuf();
  std::string readme = buf.str();
  size_t begin = readme.find(kBegin);
  size_t end = readme.find(kEnd);
  ASSERT_NE(begin, std::string::npos) << "README.md lacks the line " << kBegin;
  ASSERT_NE(end, std::string::npos) << "README.md lacks the line " << kEnd;
  // With the markers in the wrong order, end - begin would wrap around to a huge unsigned length.
  ASSERT_LT(begin, end);
  // Steps over the first marker, so that a rewrite replaces only the table and both markers stay
  // for the next run.
  begin += kBegin.size();
  auto compiled = CompiledIn();
  ASSERT_TRUE(compiled) << compiled.error().Message();
  const std::string table = MarkdownTable(*compiled);
  // An empty variable counts as unset. In this mode the table is written and the test returns
  // without a comparison.
  if (const char* update = std::getenv("VXO_UPDATE_README"); update && *update) {
    readme.replace(begin, end - begin, table);
    // The temporary stream is flushed and closed at the end of the statement.
    std::ofstream(VXO_README, std::ios::binary | std::ios::trunc) << readme;
    return;
  }
  EXPECT_EQ(readme.substr(begin, end - begin), table)
      << "README.md's settings table differs from the settings list; rewrite it with\n"
         "  VXO_UPDATE_README=1 build/config_test --gtest_filter=Settings.ReadmeTableIsTheList";
}

// Covers the edges of the redaction: the key matches in any letter case, the value is all that
// follows the first "=" (so "x=y" goes as a whole), an empty value is replaced too, and a key
// without "=" stays as it is.
TEST(Settings, SecretsAreRedacted) {
  const std::vector<std::string> args = {"--AccountPassword=abc", "--Token", "--ApiSecret=x=y", "--LaunchPath=/a",
                                         "--authTOKEN="};
  EXPECT_EQ(RedactArgs(args), (std::vector<std::string>{"--AccountPassword=<redacted>", "--Token",
                                                        "--ApiSecret=<redacted>", "--LaunchPath=/a",
                                                        "--authTOKEN=<redacted>"}));
}

}  // namespace
}  // namespace vxo::config
