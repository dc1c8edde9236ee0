// Internal to the update engine: the free-space check and the download step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "manifest/manifest.h"
#include "updater/run_context.h"
#include "updater/status_text.h"

namespace vxo::updater {

struct Workspace;

// Enough room for the files, with a file-sized headroom for every download worker; an
// unknown amount of free space lets the run continue.
[[nodiscard]] vxo::Result<void> ensureFreeSpace(const RunContext& run, const std::vector<manifest::File>& files);

struct Downloaded {
  int files = 0;
  int64_t bytes = 0;
};

// Downloads the files on the run's download workers. `out` holds what was installed,
// also when the step fails.
[[nodiscard]] vxo::Result<void> downloadFiles(const RunContext& run, const Context& ctx, Workspace& ws,
                                              const std::vector<manifest::File>& files, Downloaded& out);

// "Downloading files... (12 / 40 completed)" with the figures (bytes, rate, time left)
// and the retry count.
StatusLine downloadStatus(const RunContext& run, int64_t done, int64_t total, int retrying, const std::string& figures);

}  // namespace vxo::updater
