#include "config/config.h"

#include "base/filepath.h"
#include "base/fmt.h"
#include "config/settings.h"
#include "platform/process.h"

#ifndef VXOSTREL_BUILD_VERSION
// A build may define this itself. An empty definition makes Load take the version from the
// properties.
#define VXOSTREL_BUILD_VERSION "4.0.4"
#endif
#ifndef VXOSTREL_LOG_UPLOAD_ENDPOINT
#define VXOSTREL_LOG_UPLOAD_ENDPOINT ""
#endif

namespace vxo::config {
namespace {

using std::chrono::milliseconds;

// A setting's number under its rule (every named accessor's key is in the table), or
// nullopt when it is missing or malformed.
std::optional<int64_t> number(const Properties& props, std::string_view key) {
  const Setting* s = FindSetting(key);
  auto it = props.find(key);
  if (it == props.end()) return std::nullopt;
  return ParseNumber(s ? s->rule : kAnyWhole, it->second);
}

std::string launchPathFrom(const Properties& props) {
  auto given = props.find("LaunchPath");
  // An empty LaunchPath is treated like a missing one and falls through to the executable's
  // folder.
  if (given != props.end() && !given->second.empty()) {
    if (filepath::IsAbs(given->second)) return filepath::Clean(given->second);
    auto cwd = platform::WorkingDir();
    // With no working directory to anchor it, the relative path is returned as given.
    if (!cwd) return given->second;
    return filepath::Join({*cwd, given->second});
  }
  if (auto exe = platform::ExecutablePath()) {
    // Resolving links first gives the folder of the real executable rather than that of a link to
    // it. If that fails, the unresolved path is used.
    auto resolved = platform::EvalSymlinks(*exe);
    return filepath::Dir(resolved ? *resolved : *exe);
  }
  if (auto cwd = platform::WorkingDir()) return *cwd;
  return ".";
}

}  // namespace

Config::Config(Properties props, std::string version, std::string launchPath)
    : props_(std::move(props)), version_(std::move(version)), launchPath_(std::move(launchPath)) {
  // The lookup reads props_, which the initializer list has already filled. From here on the
  // members must be used, because the parameters have been moved from.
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
  return ParseBool(v).value_or(false);  // "yes", "1", "on": false
}

int64_t Config::Int(std::string_view key, int64_t def) const { return ParseInt(String(key)).value_or(def); }

milliseconds Config::Duration(std::string_view key, milliseconds def) const {
  auto v = ParseNumber(kMilliseconds, String(key));
  return v ? milliseconds(*v) : def;
}

std::vector<std::string> Config::List(std::string_view key) const { return SplitTrimmed(String(key), ';'); }

std::vector<std::string> Config::ManifestURLs() const { return SplitTrimmed(String("ManifestURL"), ','); }
std::vector<std::string> Config::LauncherManifestURLs() const {
  return SplitTrimmed(String("LauncherManifestURL"), ',');
}

int Config::HashParallelism() const {
  return static_cast<int>(number(props_, "HashParallelism").value_or(platform::ProcessorCount()));
}

std::string Config::LogUploadEndpoint() const {
  return DecodeEndpoint(textOr("LogUploadApiEndpoint", VXOSTREL_LOG_UPLOAD_ENDPOINT));
}

bool Config::AutoStartUpdate() const { return Bool("AutoStartUpdate", true); }
milliseconds Config::CloseDelayAfterGameLaunch() const {
  return milliseconds(number(props_, "CloseLauncherIntervalAfterExecutableLaunch").value_or(2000));
}
std::vector<std::string> Config::DeleteSettingFileList() const { return List("DeleteSettingFileList"); }
int Config::DownloadParallelism() const {
  return static_cast<int>(number(props_, "DownloadParallelism").value_or(6));
}
int64_t Config::DownloadRetries() const { return number(props_, "CheckFilesTaskDownloadFileMaxRetry").value_or(10); }
int64_t Config::MaxDownloadRate() const { return ParseByteRate(String("MaxDownloadRate")).value_or(0); }
std::string Config::PreferredCompression() const {
  std::string v = String("PreferredCompression");
  return v == "xz" || v == "none" ? v : "zstd";
}

bool Config::ChunkedDownloads() const { return Bool("ChunkedDownloads", true); }
bool Config::FileGuardEnabled() const { return Bool("EnableFileGuard", false); }
std::chrono::hours Config::ForceFullCheckInterval() const {
  return std::chrono::hours(number(props_, "ForceFullCheckTime").value_or(0));
}
std::string Config::GameExeName() const { return textOr("GameExeName", "VX.exe"); }
bool Config::InsecureTLSFallback() const { return Bool("InsecureTLSFallback", false); }
milliseconds Config::JSONTimeout() const { return milliseconds(number(props_, "JsonTimeout").value_or(15000)); }
std::string Config::LoginTokenAPIURL() const { return String("LoginTokenAPIUrl"); }
bool Config::LoginTokenAllowInsecureHTTP() const { return Bool("LoginTokenAllowInsecureHTTP", false); }
milliseconds Config::LoginTokenTimeout() const {
  return milliseconds(number(props_, "AcquireLoginTokenTimeout").value_or(15000));
}
int64_t Config::MinimalExpectedClientFiles() const {
  return number(props_, "MinimalExpectedClientFilesCount").value_or(0);
}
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

// Supplies the embedded files and the build's version; the overload below takes both as
// parameters, so other sources can be used.
Result<Config> Load(std::span<const std::string> args) { return Load(args, assets::Embedded(), BuildVersion()); }

Result<Config> Load(std::span<const std::string> args, const assets::FS& files, std::string_view buildVersion) {
  auto text = files.ReadFile("app.properties");
  if (!text) return Fail(Errorf("config: reading embedded configuration: %w", text.error()));
  auto props = ParseProperties(*text);
  if (!props) return Fail(Errorf("config: parsing embedded configuration: %w", props.error()));
  auto cli = ParseArgs(args);
  if (!cli) return Fail(cli);
  // Arguments are applied last and overwrite, so the command line wins over an embedded value with
  // the same key.
  for (auto& [k, v] : *cli) props->insert_or_assign(k, v);

  std::string version(buildVersion);
  // The merge is already done, so an UpdaterVersion given as an argument counts here, but only
  // when the build version is empty.
  if (version.empty()) {
    auto it = props->find("UpdaterVersion");
    version = it != props->end() && !it->second.empty() ? it->second : "1.0.0";
  }
  // The path must be worked out before the return statement, which moves the properties away.
  std::string launchPath = launchPathFrom(*props);
  return Config(std::move(*props), std::move(version), std::move(launchPath));
}

}  // namespace vxo::config
