#include "config/config.h"

#include <algorithm>
#include <charconv>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/process.h"

#ifndef VXOSTREL_BUILD_VERSION
#define VXOSTREL_BUILD_VERSION "4.0.4"
#endif
#ifndef VXOSTREL_LOG_UPLOAD_ENDPOINT
#define VXOSTREL_LOG_UPLOAD_ENDPOINT ""
#endif

namespace vxo::config {
namespace {

using std::chrono::milliseconds;

// A decimal 64-bit integer with an optional sign, surrounding white space allowed.
std::optional<int64_t> parseInt(std::string_view text) {
  text = ascii::Trim(text);
  bool neg = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    neg = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  uint64_t mag = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), mag);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  if (neg) {
    if (mag > uint64_t(INT64_MAX) + 1) return std::nullopt;
    return static_cast<int64_t>(0 - mag);
  }
  if (mag > uint64_t(INT64_MAX)) return std::nullopt;
  return static_cast<int64_t>(mag);
}

std::vector<std::string> splitTrimmed(std::string_view value, char sep) {
  std::vector<std::string> out;
  while (true) {
    size_t cut = value.find(sep);
    std::string_view item = ascii::Trim(value.substr(0, cut));
    if (!item.empty()) out.emplace_back(item);
    if (cut == std::string_view::npos) return out;
    value.remove_prefix(cut + 1);
  }
}

// `v` when it lies within [lo, hi], else the fallback.
int64_t within(std::optional<int64_t> v, int64_t lo, int64_t hi, int64_t fallback) {
  return v && *v >= lo && *v <= hi ? *v : fallback;
}

// A worker count: a number below 1 (or above kMaxParallelism) gives the fallback.
int positive(std::optional<int64_t> v, int fallback) {
  return static_cast<int>(within(v, 1, kMaxParallelism, fallback));
}

// The plain text of an endpoint given plainly or as base64 of an http(s) URL.
std::string decodeEndpoint(std::string_view text) {
  if (auto decoded = base64::Decode(text)) {
    if (decoded->starts_with("http://") || decoded->starts_with("https://")) return *decoded;
  }
  return std::string(text);
}

std::string launchPathFrom(const Properties& props) {
  auto given = props.find("LaunchPath");
  if (given != props.end() && !given->second.empty()) {
    if (filepath::IsAbs(given->second)) return filepath::Clean(given->second);
    auto cwd = platform::WorkingDir();
    if (!cwd) return given->second;
    return filepath::Join({*cwd, given->second});
  }
  if (auto exe = platform::ExecutablePath()) {
    auto resolved = platform::EvalSymlinks(*exe);
    return filepath::Dir(resolved ? *resolved : *exe);
  }
  if (auto cwd = platform::WorkingDir()) return *cwd;
  return ".";
}

}  // namespace

Config::Config(Properties props, std::string version, std::string launchPath)
    : props_(std::move(props)), version_(std::move(version)), launchPath_(std::move(launchPath)) {
  std::string folder = String("SystemFolderPath");
  systemDir_ = filepath::Join({launchPath_, folder.empty() ? "System" : folder});
  logFile_ = filepath::Join({systemDir_, "updater.log"});
}

std::string Config::String(std::string_view key) const {
  auto it = props_.find(key);
  return it == props_.end() ? std::string() : it->second;
}

std::string Config::textOr(std::string_view key, std::string_view def) const {
  std::string v = String(key);
  return v.empty() ? std::string(def) : v;
}

bool Config::Bool(std::string_view key, bool def) const {
  std::string v = String(key);
  if (v.empty()) return def;
  std::string_view t = ascii::Trim(v);
  if (t.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    if ((t[i] | 0x20) != "true"[i]) return false;
  }
  return true;
}

int64_t Config::Int(std::string_view key, int64_t def) const { return parseInt(String(key)).value_or(def); }

milliseconds Config::Duration(std::string_view key, milliseconds def) const {
  auto v = parseInt(String(key));
  return v && *v >= -kMaxDurationMs && *v <= kMaxDurationMs ? milliseconds(*v) : def;
}

std::vector<std::string> Config::List(std::string_view key) const { return splitTrimmed(String(key), ';'); }

std::vector<std::string> Config::ManifestURLs() const { return splitTrimmed(String("ManifestURL"), ','); }
std::vector<std::string> Config::LauncherManifestURLs() const {
  return splitTrimmed(String("LauncherManifestURL"), ',');
}

int Config::HashParallelism() const {
  int n = platform::ProcessorCount();
  return positive(parseInt(String("HashParallelism")), n);
}

std::string Config::LogUploadEndpoint() const {
  return decodeEndpoint(textOr("LogUploadApiEndpoint", VXOSTREL_LOG_UPLOAD_ENDPOINT));
}

bool Config::AutoStartUpdate() const { return Bool("AutoStartUpdate", true); }
milliseconds Config::CloseDelayAfterGameLaunch() const {
  return Duration("CloseLauncherIntervalAfterExecutableLaunch", milliseconds(2000));
}
std::vector<std::string> Config::DeleteSettingFileList() const { return List("DeleteSettingFileList"); }
int Config::DownloadParallelism() const { return positive(parseInt(String("DownloadParallelism")), 6); }
int64_t Config::DownloadRetries() const {
  return within(parseInt(String("CheckFilesTaskDownloadFileMaxRetry")), INT32_MIN, INT32_MAX, 10);
}
int64_t Config::MaxDownloadRate() const { return ParseByteRate(String("MaxDownloadRate")).value_or(0); }

std::optional<int64_t> ParseByteRate(std::string_view text) {
  std::string t = ascii::ToLower(text);
  std::erase(t, ' ');
  if (t.ends_with("/s")) t.resize(t.size() - 2);
  static constexpr std::pair<std::string_view, int64_t> kUnits[] = {
      {"kib", 1 << 10}, {"mib", 1 << 20}, {"gib", int64_t{1} << 30}, {"kb", 1 << 10}, {"mb", 1 << 20},
      {"gb", int64_t{1} << 30}, {"k", 1 << 10},   {"m", 1 << 20},   {"g", int64_t{1} << 30}, {"b", 1}};
  int64_t unit = 1;
  for (const auto& [suffix, factor] : kUnits) {
    if (t.size() > suffix.size() && t.ends_with(suffix)) {
      unit = factor;
      t.resize(t.size() - suffix.size());
      break;
    }
  }
  if (t.empty() || t.find_first_not_of("0123456789.") != std::string::npos || std::ranges::count(t, '.') > 1 ||
      t == ".") {
    return std::nullopt;
  }
  const char* end = t.data() + t.size();
  if (t.find('.') == std::string::npos) {
    uint64_t whole = 0;
    auto [ptr, ec] = std::from_chars(t.data(), end, whole);
    if (ec != std::errc() || ptr != end || whole > uint64_t(INT64_MAX / unit)) return std::nullopt;
    return static_cast<int64_t>(whole) * unit;
  }
  double fraction = 0;
  auto [ptr, ec] = std::from_chars(t.data(), end, fraction, std::chars_format::fixed);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  const double value = fraction * static_cast<double>(unit);
  if (!(value < 9223372036854775808.0)) return std::nullopt;  // 2^63
  return static_cast<int64_t>(value);
}
bool Config::FileGuardEnabled() const { return Bool("EnableFileGuard", false); }
std::chrono::hours Config::ForceFullCheckInterval() const {
  return std::chrono::hours(within(parseInt(String("ForceFullCheckTime")), -kMaxFullCheckHours, kMaxFullCheckHours, 0));
}
std::string Config::GameExeName() const { return textOr("GameExeName", "VX.exe"); }
bool Config::InsecureTLSFallback() const { return Bool("InsecureTLSFallback", false); }
milliseconds Config::JSONTimeout() const { return Duration("JsonTimeout", milliseconds(15000)); }
std::string Config::LoginTokenAPIURL() const { return String("LoginTokenAPIUrl"); }
bool Config::LoginTokenAllowInsecureHTTP() const { return Bool("LoginTokenAllowInsecureHTTP", false); }
milliseconds Config::LoginTokenTimeout() const { return Duration("AcquireLoginTokenTimeout", milliseconds(15000)); }
int64_t Config::MinimalExpectedClientFiles() const { return Int("MinimalExpectedClientFilesCount", 0); }
bool Config::MultiLangEnabled() const { return Bool("MultiLangEnabled", false); }
bool Config::SelfUpdateEnabled() const { return Bool("SelfUpdateEnabled", true); }
std::string Config::Theme() const { return String("Theme"); }
std::string Config::Title() const { return textOr("Title", "Auto Updater"); }
std::string Config::UpdaterDownloadLink() const { return String("UpdaterDownloadLink"); }
bool Config::UseTestVersion() const { return Bool("UseTestVersion", false); }
std::string Config::VersionType() const { return String("VersionType"); }

std::string_view BuildVersion() { return VXOSTREL_BUILD_VERSION; }

Result<Properties> CompiledIn() {
  auto text = assets::Embedded().ReadFile("app.properties");
  if (!text) return Fail(Errorf("config: reading embedded configuration: %w", text.error()));
  return ParseProperties(*text);
}

Result<Config> Load(std::span<const std::string> args) { return Load(args, assets::Embedded(), BuildVersion()); }

Result<Config> Load(std::span<const std::string> args, const assets::FS& files, std::string_view buildVersion) {
  auto text = files.ReadFile("app.properties");
  if (!text) return Fail(Errorf("config: reading embedded configuration: %w", text.error()));
  auto props = ParseProperties(*text);
  if (!props) return Fail(Errorf("config: parsing embedded configuration: %w", props.error()));
  auto cli = ParseArgs(args);
  if (!cli) return Fail(cli);
  for (auto& [k, v] : *cli) props->insert_or_assign(k, v);

  std::string version(buildVersion);
  if (version.empty()) {
    auto it = props->find("UpdaterVersion");
    version = it != props->end() && !it->second.empty() ? it->second : "1.0.0";
  }
  std::string launchPath = launchPathFrom(*props);
  return Config(std::move(*props), std::move(version), std::move(launchPath));
}

}  // namespace vxo::config
