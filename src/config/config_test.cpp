#include "config/config.h"

#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "base/base64.h"
#include "platform/process.h"

namespace vxo::config {
namespace {

using std::chrono::milliseconds;

// The file text sets just Title and DownloadParallelism, so a key not named in `args` shows its
// accessor's default. EXPECT is used because gtest's ASSERT macros return without a value and so
// need a void function.
Config withArgs(std::vector<std::string> args) {
  auto cfg = Load(args, assets::FS::FromFiles({{"app.properties", "Title=From file\nDownloadParallelism=4\n"}}), "4.0.4");
  EXPECT_TRUE(cfg) << cfg.error().Message();
  return std::move(*cfg);
}

// Works in two passes: typed accessors first, then a scan of the raw text, because Properties is a
// sorted map and keeps neither the file's order nor its comments.
TEST(Load, CompiledInFileHasEveryKeyInOrder) {
  auto cfg = Load({});
  ASSERT_TRUE(cfg) << cfg.error().Message();
  EXPECT_EQ(cfg->Version(), "4.0.4");
  EXPECT_EQ(cfg->Title(), "Stoneveil Ostrel Launcher");
  EXPECT_EQ(cfg->GameExeName(), "VX.exe");
  EXPECT_EQ(cfg->LoginTokenTimeout(), milliseconds(5000));
  EXPECT_EQ(cfg->CloseDelayAfterGameLaunch(), milliseconds(200));
  EXPECT_EQ(cfg->ForceFullCheckInterval(), std::chrono::hours(72));
  EXPECT_EQ(cfg->MinimalExpectedClientFiles(), 2900);
  EXPECT_TRUE(cfg->MultiLangEnabled());
  EXPECT_EQ(cfg->DeleteSettingFileList(),
            (std::vector<std::string>{"Option.ini", "WindowsInfo.ini", "VXCompiledShader.bin", "clmods.dll",
                                      "chatfilter.ini"}));
  // ASSERT stops the test here, so the index on the next line can't run past an empty list.
  ASSERT_EQ(cfg->ManifestURLs().size(), 1u);
  EXPECT_TRUE(cfg->ManifestURLs()[0].ends_with("/manifest.json"));
  EXPECT_TRUE(cfg->LauncherManifestURLs()[0].ends_with("/manifest-launcher.json"));
  EXPECT_TRUE(cfg->LoginTokenAPIURL().ends_with("/auth/login"));
  EXPECT_TRUE(cfg->UpdaterDownloadLink().ends_with("/update-launcher"));
  // The file carries this key only as a commented-out line, which the parser skips. The scan below
  // still expects to find it there.
  EXPECT_FALSE(cfg->Props().contains("HashParallelism"));
  EXPECT_TRUE(cfg->LogUploadEndpoint().starts_with("https://"));

  // The file lists its keys in this order, each after a comment line.
  const std::vector<std::string> order = {
      "ManifestURL", "LauncherManifestURL", "AutoStartUpdate", "LoginTokenAPIUrl", "LoginTokenAllowInsecureHTTP",
      "AcquireLoginTokenTimeout", "JsonTimeout", "SystemFolderPath", "GameExeName",
      "CloseLauncherIntervalAfterExecutableLaunch", "ForceFullCheckTime", "MultiLangEnabled",
      "MinimalExpectedClientFilesCount", "UpdaterVersion", "UpdaterDownloadLink", "DeleteSettingFileList",
      "EnableFileGuard", "Title", "DownloadParallelism", "#HashParallelism", "InsecureTLSFallback",
      "SelfUpdateEnabled"};
  std::string_view text = assets::Embedded().ReadFile("app.properties").value();
  std::vector<std::string> keys;
  std::string previous;
  size_t pos = 0;
  while (pos < text.size()) {
    // On a last line without a feed `nl` is npos, and substr clamps the huge count to the rest of
    // the text.
    size_t nl = text.find('\n', pos);
    std::string line(text.substr(pos, nl - pos));
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    if (line.empty()) continue;
    // The commented-out key counts as an entry and keeps its "#", which is how it appears in
    // `order`.
    if (line[0] != '#' || line == "#HashParallelism=") {
      keys.push_back(line.substr(0, line.find('=')));
      // `previous` is empty before the first line, and index 0 of an empty string reads as a null
      // character, so a key at the very top fails the check too.
      EXPECT_EQ(previous[0], '#') << "no comment before " << line;
    }
    // Blank lines were skipped above, so one between a comment and its key doesn't separate the
    // pair.
    previous = line;
  }
  EXPECT_EQ(keys, order);
}

TEST(Load, CommandLineOverridesAndDerivedFolders) {
  // The title is split at its first "=", leaving "a=b". The ".." in the path must be folded away,
  // so "/games/vx/../client" gives "/games/client", and the system folder and log file are built
  // on that result.
  Config cfg = withArgs({"--Title=a=b", "--LaunchPath=/games/vx/../client", "--SystemFolderPath=Sys"});
  EXPECT_EQ(cfg.Title(), "a=b");
  // No argument names this key, so the file's 4 survives the merge.
  EXPECT_EQ(cfg.DownloadParallelism(), 4);
  EXPECT_EQ(cfg.LaunchPath(), "/games/client");
  EXPECT_EQ(cfg.SystemDir(), "/games/client/Sys");
  EXPECT_EQ(cfg.LogFile(), "/games/client/Sys/updater.log");

  // A relative path is resolved against the working directory. With no SystemFolderPath given, the
  // folder name is "System".
  Config dot = withArgs({"--LaunchPath=."});
  EXPECT_EQ(dot.LaunchPath(), platform::WorkingDir().value());
  EXPECT_EQ(dot.SystemDir(), dot.LaunchPath() + "/System");
}

TEST(Load, LaunchPathIsTheResolvedExecutableFolder) {
  Config cfg = withArgs({});
  auto exe = platform::EvalSymlinks(platform::ExecutablePath().value()).value();
  EXPECT_EQ(cfg.LaunchPath(), std::filesystem::path(exe).parent_path().string());

  // The same file by a longer way; a missing name is not found.
  const std::string exeFolder = std::filesystem::path(exe).parent_path().string();
  EXPECT_EQ(platform::EvalSymlinks(exeFolder + "/./../" + std::filesystem::path(exeFolder).filename().string() + "/" +
                                   std::filesystem::path(exe).filename().string()),
            exe);
  auto missing = platform::EvalSymlinks(exeFolder + "/no-such-file");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(IsFsError(missing.error(), FsError::NotFound)) << missing.error().Message();

#ifdef _WIN32
  GTEST_SKIP() << "no symbolic links here: the C++ runtime makes none on Windows, where they also need a privilege";
#endif
  // Through a symbolic link the real folder is still the client folder.
  auto dir = std::filesystem::temp_directory_path() / ("vxo-config-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::create_symlink(exe, dir / "launcher");
  auto resolved = platform::EvalSymlinks((dir / "launcher").string());
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(*resolved, exe);
}

// The order is build version, then UpdaterVersion, then "1.0.0". In the last case the empty
// argument replaces the file's 9.9 and then counts as missing.
TEST(Load, VersionFallsBackOnlyWithoutABuildVersion) {
  auto files = assets::FS::FromFiles({{"app.properties", "UpdaterVersion=9.9\n"}});
  EXPECT_EQ(Load({}, files, "4.0.4").value().Version(), "4.0.4");
  EXPECT_EQ(Load({}, files, "").value().Version(), "9.9");
  EXPECT_EQ(Load(std::vector<std::string>{"--UpdaterVersion="}, files, "").value().Version(), "1.0.0");
}

TEST(Load, Failures) {
  auto missing = Load({}, assets::FS::FromFiles({{"other", ""}}), "1");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(),
            "config: reading embedded configuration: open app.properties: file does not exist");
  // The added message text must not hide the cause: callers can still match the error against
  // kNotExist.
  EXPECT_TRUE(Is(missing.error(), assets::kNotExist));

  // 17 MiB without a line feed exceeds the parser's 16 MiB line limit.
  auto huge = Load({}, assets::FS::FromFiles({{"app.properties", std::string(17u << 20, 'k')}}), "1");
  ASSERT_FALSE(huge);
  EXPECT_TRUE(huge.error().Message().starts_with("config: parsing embedded configuration: "));

  auto badArg = Load(std::vector<std::string>{"-x"}, assets::FS::FromFiles({{"app.properties", ""}}), "1");
  ASSERT_FALSE(badArg);
  EXPECT_EQ(badArg.error().Message(), "config: argument \"-x\" must start with --");
}

// The kind of source tried first: a value the check takes, else zstd.
TEST(Accessors, PreferredCompression) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "zstd"}, {"--PreferredCompression=xz", "xz"}, {"--PreferredCompression=none", "none"},
      {"--PreferredCompression=zstd", "zstd"}, {"--PreferredCompression=XZ", "zstd"},
      {"--PreferredCompression=gzip", "zstd"}};
  for (const auto& [arg, want] : cases) {
    EXPECT_EQ(withArgs(arg.empty() ? std::vector<std::string>{} : std::vector<std::string>{arg}).PreferredCompression(),
              want)
        << arg;
  }
}

TEST(Accessors, FallBackToTheirDefaults) {
  // Keys differ by letter case, so "FullCheck" and "fullcheck" are separate entries.
  Config cfg = withArgs({"--FullCheck", "--NoSelfUpdate=false", "--SaveState=", "--fullcheck=true",
                         "--A= true ", "--B=TRUE", "--C=yes", "--D=1", "--DownloadParallelism=0",
                         "--HashParallelism=-3", "--JsonTimeout=fast", "--AcquireLoginTokenTimeout= -250 ",
                         "--CheckFilesTaskDownloadFileMaxRetry=99999999999999999999", "--ForceFullCheckTime=+2",
                         "--ManifestURL=a, ,b,", "--DeleteSettingFileList= x.ini ;;y.ini;"});
  EXPECT_TRUE(cfg.Bool("FullCheck", false));
  EXPECT_FALSE(cfg.Bool("NoSelfUpdate", true));
  EXPECT_FALSE(cfg.Bool("SaveState", false));  // empty means missing
  EXPECT_TRUE(cfg.Bool("SaveState", true));
  // Blanks around the value and its letter case don't matter. Text other than "true", such as
  // "yes" or "1", reads as false even when the default is true.
  EXPECT_TRUE(cfg.Bool("A", false));
  EXPECT_TRUE(cfg.Bool("B", false));
  EXPECT_FALSE(cfg.Bool("C", true));
  EXPECT_FALSE(cfg.Bool("D", true));
  EXPECT_TRUE(cfg.Bool("Headless", true));  // missing

  // The argument's 0 has already replaced the file's 4 in the merge, so the accessor falls back to
  // its own 6, not to 4.
  EXPECT_EQ(cfg.DownloadParallelism(), 6);
  EXPECT_EQ(cfg.HashParallelism(), platform::ProcessorCount());
  EXPECT_EQ(cfg.JSONTimeout(), milliseconds(15000));
  // A negative number is still a valid duration and is kept, unlike the text "fast" above.
  EXPECT_EQ(cfg.LoginTokenTimeout(), milliseconds(-250));
  // Twenty nines don't fit in 64 bits, and the overflow counts as malformed.
  EXPECT_EQ(cfg.DownloadRetries(), 10);
  EXPECT_EQ(cfg.ForceFullCheckInterval(), std::chrono::hours(2));
  // URL lists split at commas, while DeleteSettingFileList splits at semicolons. Blank items
  // vanish from both.
  EXPECT_EQ(cfg.ManifestURLs(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(cfg.LauncherManifestURLs().empty());
  EXPECT_EQ(cfg.DeleteSettingFileList(), (std::vector<std::string>{"x.ini", "y.ini"}));

  // Defaults of keys the file does not set.
  EXPECT_TRUE(cfg.AutoStartUpdate());
  EXPECT_TRUE(cfg.SelfUpdateEnabled());
  EXPECT_FALSE(cfg.MultiLangEnabled());
  EXPECT_FALSE(cfg.FileGuardEnabled());
  EXPECT_FALSE(cfg.InsecureTLSFallback());
  EXPECT_FALSE(cfg.LoginTokenAllowInsecureHTTP());
  EXPECT_FALSE(cfg.UseTestVersion());
  EXPECT_EQ(cfg.CloseDelayAfterGameLaunch(), milliseconds(2000));
  EXPECT_EQ(cfg.ForceFullCheckInterval() , std::chrono::hours(2));
  EXPECT_EQ(withArgs({}).ForceFullCheckInterval(), std::chrono::hours(0));
  EXPECT_EQ(cfg.MinimalExpectedClientFiles(), 0);
  EXPECT_EQ(cfg.GameExeName(), "VX.exe");
  // An empty argument hides the file's "From file", yet it gives the default title rather than an
  // empty one.
  EXPECT_EQ(withArgs({"--Title="}).Title(), "Auto Updater");
  EXPECT_EQ(cfg.LoginTokenAPIURL(), "");
  EXPECT_EQ(cfg.Theme(), "");
  EXPECT_EQ(cfg.VersionType(), "");
  EXPECT_EQ(cfg.String("Missing"), "");
  // The same "1" that Bool reads as false is a valid integer.
  EXPECT_EQ(cfg.Int("D", 5), 1);
}

// Every numeric accessor with its default and range: anything outside the range, and
// anything that is not a plain decimal integer, gives the default.
TEST(Accessors, NumbersOutsideTheirRangeAreMalformed) {
  struct Numeric {
    std::string key;
    std::function<int64_t(const Config&)> get;
    int64_t def, lo, hi;
  };
  const int64_t cpus = platform::ProcessorCount();
  const Numeric numerics[] = {
      {"JsonTimeout", [](const Config& c) { return c.JSONTimeout().count(); }, 15000, -kMaxDurationMs, kMaxDurationMs},
      {"AcquireLoginTokenTimeout", [](const Config& c) { return c.LoginTokenTimeout().count(); }, 15000,
       -kMaxDurationMs, kMaxDurationMs},
      {"CloseLauncherIntervalAfterExecutableLaunch",
       [](const Config& c) { return c.CloseDelayAfterGameLaunch().count(); }, 2000, -kMaxDurationMs, kMaxDurationMs},
      {"Other", [](const Config& c) { return c.Duration("Other", milliseconds(7)).count(); }, 7, -kMaxDurationMs,
       kMaxDurationMs},
      {"ForceFullCheckTime", [](const Config& c) { return c.ForceFullCheckInterval().count(); }, 0,
       -kMaxFullCheckHours, kMaxFullCheckHours},
      {"DownloadParallelism", [](const Config& c) { return c.DownloadParallelism(); }, 6, 1, kMaxParallelism},
      {"HashParallelism", [](const Config& c) { return c.HashParallelism(); }, cpus, 1, kMaxParallelism},
      {"CheckFilesTaskDownloadFileMaxRetry", [](const Config& c) { return c.DownloadRetries(); }, 10, INT32_MIN,
       INT32_MAX},
      {"MinimalExpectedClientFilesCount", [](const Config& c) { return c.MinimalExpectedClientFiles(); }, 0,
       INT64_MIN, INT64_MAX},
      {"Other", [](const Config& c) { return c.Int("Other", 7); }, 7, INT64_MIN, INT64_MAX},
  };
  const std::string digits400 = "1" + std::string(400, '0');
  const std::string malformed[] = {
      digits400, "-" + digits400, "18446744073709551616", "9223372036854775808", "-9223372036854775809",
      "nan", "NaN", "inf", "-inf", "infinity", "0x10", "0X1F", "1e3", "1.5", "12ms", "12abc", "1 2", "+", "-",
      "+-1", "--1", "\xd9\xa3", " ", "\t\n"};
  for (const Numeric& n : numerics) {
    auto value = [&](const std::string& text) { return n.get(withArgs({"--" + n.key + "=" + text})); };
    for (const std::string& text : malformed) EXPECT_EQ(value(text), n.def) << n.key << "=" << text;
    // The bounds are in, one beyond them is out; white space and a sign are allowed.
    EXPECT_EQ(value(std::to_string(n.hi)), n.hi) << n.key;
    EXPECT_EQ(value(" +" + std::to_string(n.hi) + "\t"), n.hi) << n.key;
    EXPECT_EQ(value(std::to_string(n.lo)), n.lo) << n.key;
    if (n.hi < INT64_MAX) {
      EXPECT_EQ(value(std::to_string(n.hi + 1)), n.def) << n.key;
    }
    if (n.lo > INT64_MIN) {
      EXPECT_EQ(value(std::to_string(n.lo - 1)), n.def) << n.key;
    }
  }
  // Past these a duration overflowed where it is used: milliseconds as steady-clock
  // nanoseconds, hours as system-clock nanoseconds.
  EXPECT_EQ(withArgs({"--JsonTimeout=9300000000000"}).JSONTimeout(), milliseconds(15000));
  EXPECT_EQ(withArgs({"--ForceFullCheckTime=2600000"}).ForceFullCheckInterval(), std::chrono::hours(0));
  // Within range the sign keeps its meaning for the callers (0 or less: no limit, off).
  EXPECT_EQ(withArgs({"--ForceFullCheckTime=-0"}).ForceFullCheckInterval(), std::chrono::hours(0));
  EXPECT_EQ(withArgs({"--DownloadParallelism=1025"}).DownloadParallelism(), 6);
}

TEST(Accessors, LogUploadEndpointPlainOrBase64) {
  const std::string url = "https://support.example.invalid/logs";
  struct Case {
    std::string given, want;
  };
  // A decoded value is used only if it turns out to be a web address; otherwise the given text
  // comes back unchanged.
  const Case cases[] = {
      {url, url},
      {base64::Encode(url), url},
      {base64::Encode("ftp://x"), base64::Encode("ftp://x")},  // decodes, but not to a web address
      {"bm90IGEgdXJs", "bm90IGEgdXJs"},
  };
  // An "=" inside a value survives the command line, because the argument is split at its first
  // one.
  for (const auto& c : cases) EXPECT_EQ(withArgs({"--LogUploadApiEndpoint=" + c.given}).LogUploadEndpoint(), c.want);
  EXPECT_TRUE(withArgs({}).LogUploadEndpoint().starts_with("https://"));  // the built-in one
}

}  // namespace
}  // namespace vxo::config

namespace vxo::config {
namespace {

TEST(ByteRate, UnitsOf1024AndMistakes) {
  const std::pair<std::string, std::optional<int64_t>> cases[] = {
      {"0", 0},           {"2048", 2048},   {"500K", 500 * 1024},  {"500 KB/s", 500 * 1024},
      {"2m", 2 << 20},    {"2MB", 2 << 20}, {"1.5MiB", 3 << 19},   {"1G", int64_t{1} << 30},
      {"100B/s", 100},    {"", std::nullopt}, {"fast", std::nullopt}, {"-1M", std::nullopt},
      {"2MX", std::nullopt}, {"1.2.3K", std::nullopt}, {"M", std::nullopt}, {".", std::nullopt},
      {"99999999999G", std::nullopt},
      // Exactly up to 2^63 - 1 bytes per second.
      {"9223372036854775807", INT64_MAX}, {"9223372036854775808", std::nullopt},
      {"8589934591G", INT64_MAX - ((int64_t{1} << 30) - 1)}, {"8589934592G", std::nullopt},
      {"8589934592.0G", std::nullopt}, {"0.5", 0}, {"1.", 1}, {".5K", 512},
      {"1" + std::string(400, '0'), std::nullopt}, {"1" + std::string(400, '0') + ".5", std::nullopt},
      {"0." + std::string(400, '0') + "1", std::nullopt},
      {"nan", std::nullopt}, {"inf", std::nullopt}, {"0x10", std::nullopt}, {"1e3", std::nullopt},
      {"+5", std::nullopt}, {"5K/s/s", std::nullopt}, {"5\tK", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(ParseByteRate(text), want) << text;
  // Once the start ended in an exception here.
  const std::string huge = "1" + std::string(400, '0');
  auto cfg = Load(std::vector<std::string>{"--MaxDownloadRate=" + huge}, assets::FS::FromFiles({{"app.properties", ""}}),
                  "1");
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->MaxDownloadRate(), 0);
}

}  // namespace
}  // namespace vxo::config
