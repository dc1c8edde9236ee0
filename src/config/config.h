// The launcher's configuration: the compiled-in "app.properties" overridden by the
// command line, read once at start and shared read-only afterwards. Accessors never
// fail: a missing, empty or malformed value gives the accessor's default, and a number
// outside the accessor's range is malformed (the rules are the settings list's, in
// settings.h, by which the command line is also checked). Durations are milliseconds,
// except "ForceFullCheckTime" in hours.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/fs.h"
#include "config/properties.h"
#include "config/values.h"

namespace vxo::config {

class Config {
 public:
  // `props` merged; `launchPath` absolute. SystemDir and LogFile follow from them.
  Config(Properties props, std::string version, std::string launchPath);

  const Properties& Props() const { return props_; }
  const std::string& Version() const { return version_; }
  const std::string& LaunchPath() const { return launchPath_; }
  const std::string& SystemDir() const { return systemDir_; }
  const std::string& LogFile() const { return logFile_; }

  // The raw value, or empty text when the key is missing.
  std::string String(std::string_view key) const;
  bool Bool(std::string_view key, bool def) const;
  // A decimal 64-bit integer; `def` for anything else.
  int64_t Int(std::string_view key, int64_t def) const;
  // A whole number of milliseconds within ±kMaxDurationMs; `def` for anything else.
  std::chrono::milliseconds Duration(std::string_view key, std::chrono::milliseconds def) const;
  // The value split at ";", items trimmed, empty items dropped.
  std::vector<std::string> List(std::string_view key) const;

  // Failover lists of the update server ("ManifestURL", "LauncherManifestURL").
  std::vector<std::string> ManifestURLs() const;
  std::vector<std::string> LauncherManifestURLs() const;
  // 1 to kMaxParallelism; the processor count otherwise.
  int HashParallelism() const;
  std::string LogUploadEndpoint() const;

  bool AutoStartUpdate() const;
  std::chrono::milliseconds CloseDelayAfterGameLaunch() const;
  std::vector<std::string> DeleteSettingFileList() const;
  // 1 to kMaxParallelism; 6 otherwise.
  int DownloadParallelism() const;
  // Fits an int (the engine's pass count; it takes 10 for values below 1); 10 otherwise.
  int64_t DownloadRetries() const;
  // Bytes per second for all downloads together, 0 for no limit (ParseByteRate).
  int64_t MaxDownloadRate() const;
  // "zstd", "xz" or "none": the kind of download source tried first; "zstd" otherwise.
  std::string PreferredCompression() const;
  bool ChunkedDownloads() const;
  bool FileGuardEnabled() const;
  // Zero or less: the forced full check is off; within ±kMaxFullCheckHours, 0 otherwise.
  std::chrono::hours ForceFullCheckInterval() const;
  std::string GameExeName() const;
  bool InsecureTLSFallback() const;
  std::chrono::milliseconds JSONTimeout() const;
  std::string LoginTokenAPIURL() const;
  bool LoginTokenAllowInsecureHTTP() const;
  std::chrono::milliseconds LoginTokenTimeout() const;
  int64_t MinimalExpectedClientFiles() const;
  bool MultiLangEnabled() const;
  bool SelfUpdateEnabled() const;
  std::string Theme() const;
  std::string Title() const;
  std::string UpdaterDownloadLink() const;
  bool UseTestVersion() const;
  std::string VersionType() const;

 private:
  std::string textOr(std::string_view key, std::string_view def) const;

  Properties props_;
  std::string version_;
  std::string launchPath_;
  std::string systemDir_;
  std::string logFile_;
};

// The version compiled into this build ("4.0.4").
std::string_view BuildVersion();

// The compiled-in "app.properties".
[[nodiscard]] Result<Properties> CompiledIn();

// Merges the compiled-in "app.properties" with `args` (the command line without the
// program name). Fails on an unreadable or unparsable file or a malformed argument.
[[nodiscard]] Result<Config> Load(std::span<const std::string> args);
// The same, reading "app.properties" from `files` and with `buildVersion`.
[[nodiscard]] Result<Config> Load(std::span<const std::string> args, const assets::FS& files,
                                  std::string_view buildVersion);

}  // namespace vxo::config
