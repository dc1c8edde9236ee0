// The console update mode. Until the update engine is part of the build it shows
// what a run would work with: the resolved configuration and the texts.
#include <cstdio>

#include "base/fmt.h"
#include "i18n/i18n.h"
#include "main/entry.h"

namespace vxo::launcher {

Result<void> runHeadless(const config::Config& cfg) {
  auto texts = i18n::Load();
  if (!texts) return Fail(Errorf("loading translations: %w", texts.error()));

  std::printf("Configuration\n");
  for (const auto& [key, value] : cfg.Props()) std::printf("  %s=%s\n", key.c_str(), value.c_str());
  std::printf("  (version)     %s\n", cfg.Version().c_str());
  std::printf("  (launch path) %s\n", cfg.LaunchPath().c_str());
  std::printf("  (system dir)  %s\n", cfg.SystemDir().c_str());
  std::printf("  (log file)    %s\n", cfg.LogFile().c_str());
  std::printf("  (log upload)  %s\n", cfg.LogUploadEndpoint().c_str());
  std::printf("  (workers)     %d hashing, %d downloading\n", cfg.HashParallelism(), cfg.DownloadParallelism());
  std::printf("Texts\n");
  for (const auto& lang : texts->Languages()) {
    std::printf("  %s (%s): %s\n", lang.Code.c_str(), lang.Name.c_str(),
                texts->T(lang.Code, "check.progress", 3, 10).c_str());
  }
  return {};
}

}  // namespace vxo::launcher
