// Internal to the update engine: the check step, hashing the local copies in parallel.
#pragma once

#include <vector>

#include "hashutil/hashutil.h"
#include "manifest/manifest.h"
#include "updater/run_context.h"

namespace vxo::updater {

struct Workspace;

// The files (in the order given) whose local copy is missing or differs.
[[nodiscard]] vxo::Result<std::vector<manifest::File>> checkFiles(const RunContext& run, const Context& ctx,
                                                                  Workspace& ws,
                                                                  const std::vector<manifest::File>& files);

// Whether one file must be downloaded: missing, not a regular file, another size, or
// another SHA-512. `progress` hears about every chunk hashed.
[[nodiscard]] vxo::Result<bool> fileNeedsDownload(const RunContext& run, const Context& ctx, Workspace& ws,
                                                  const manifest::File& f, const hashutil::Progress& progress = {});

}  // namespace vxo::updater
