// Fuzz target for the setting values: the input as the value of every numeric and
// boolean setting, read through the accessors, whose results stay within their ranges.
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"

// Feeds one input to the configuration accessors by storing it under every listed key of a single
// Config, then traps when a checked result leaves its bound. Results cast to void are not checked;
// those calls run only so that a crash or sanitizer report inside them surfaces.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vxo::config;
  const std::string value(reinterpret_cast<const char*>(data), size);
  Properties props;
  for (const char* key : {"JsonTimeout", "AcquireLoginTokenTimeout", "CloseLauncherIntervalAfterExecutableLaunch",
                          "ForceFullCheckTime", "DownloadParallelism", "HashParallelism",
                          "CheckFilesTaskDownloadFileMaxRetry", "MinimalExpectedClientFilesCount", "MaxDownloadRate",
                          "AutoStartUpdate", "LogUploadApiEndpoint", "ManifestURL", "DeleteSettingFileList"}) {
    props.insert_or_assign(key, value);
  }
  const Config cfg(std::move(props), "1.0.0", "/client");

  // Negative durations pass, so both ends are checked; the bound is what keeps the clock sum below
  // from overflowing.
  for (auto d : {cfg.JSONTimeout(), cfg.LoginTokenTimeout(), cfg.CloseDelayAfterGameLaunch()}) {
    if (d.count() > kMaxDurationMs || d.count() < -kMaxDurationMs) __builtin_trap();
  }
  // What the callers build from them: a sign-in deadline, a steady-clock wait.
  (void)(std::chrono::steady_clock::now() + cfg.LoginTokenTimeout() + std::chrono::seconds(5));
  // Adding hours converts them to the clock's finer tick first: with nanosecond ticks in 64 bits,
  // about 2.56 million hours already overflow, hence the cap.
  const auto hours = cfg.ForceFullCheckInterval();
  if (hours.count() > kMaxFullCheckHours || hours.count() < -kMaxFullCheckHours) __builtin_trap();
  (void)(std::chrono::system_clock::now() + hours);
  for (int workers : {cfg.DownloadParallelism(), cfg.HashParallelism()}) {
    if (workers < 1 || workers > kMaxParallelism) __builtin_trap();
  }
  const int64_t retries = cfg.DownloadRetries();
  if (retries < INT32_MIN || retries > INT32_MAX) __builtin_trap();
  (void)cfg.MinimalExpectedClientFiles();
  if (cfg.MaxDownloadRate() < 0) __builtin_trap();
  // Rejected text becomes 0 here and passes; only a parsed negative rate traps.
  if (ParseByteRate(value).value_or(0) < 0) __builtin_trap();
  (void)cfg.AutoStartUpdate();
  (void)cfg.LogUploadEndpoint();
  for (const std::string& url : cfg.ManifestURLs()) {
    if (url.empty()) __builtin_trap();
  }
  for (const std::string& path : cfg.DeleteSettingFileList()) {
    if (path.empty()) __builtin_trap();
  }
  return 0;
}
