// The launcher's entry point. For now it resolves the configuration and the texts and
// prints them; the run modes come with the console update mode and the window.
#include <cstdio>
#include <string>
#include <vector>

#include "config/config.h"
#include "i18n/i18n.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto cfg = vxo::config::Load(args);
  if (!cfg) {
    std::fprintf(stderr, "%s\n", cfg.error().Message().c_str());
    return 1;
  }
  auto texts = vxo::i18n::Load();
  if (!texts) {
    std::fprintf(stderr, "loading translations: %s\n", texts.error().Message().c_str());
    return 1;
  }

  std::printf("Configuration\n");
  for (const auto& [key, value] : cfg->Props()) std::printf("  %s=%s\n", key.c_str(), value.c_str());
  std::printf("  (version)     %s\n", cfg->Version().c_str());
  std::printf("  (launch path) %s\n", cfg->LaunchPath().c_str());
  std::printf("  (system dir)  %s\n", cfg->SystemDir().c_str());
  std::printf("  (log file)    %s\n", cfg->LogFile().c_str());
  std::printf("  (log upload)  %s\n", cfg->LogUploadEndpoint().c_str());
  std::printf("  (hashing)     %d workers, (downloads) %d workers\n", cfg->HashParallelism(),
              cfg->DownloadParallelism());

  std::printf("Texts\n");
  for (const auto& lang : texts->Languages()) {
    std::printf("  %s (%s): %s\n", lang.Code.c_str(), lang.Name.c_str(),
                texts->T(lang.Code, "check.progress", 3, 10).c_str());
  }
  return 0;
}
