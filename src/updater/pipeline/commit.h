// Internal to the update engine: the last part of a download, the check before the
// commit. The temporary file is closed, its size and SHA-512 must be those published,
// and only then does it take the target's name. Errors name no file (the caller adds
// it), but for a folder in the target's place (pathConflictError).
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/error.h"
#include "manifest/manifest.h"
#include "updater/pipeline/temp_target.h"

namespace vxo::updater::pipeline {

// The time waited for another program to let go of the target.
[[nodiscard]] vxo::Result<std::chrono::milliseconds> CheckAndCommit(
    TempTarget& target, const manifest::File& f, int64_t written, std::string_view digest,
    std::span<const std::chrono::milliseconds> lockedWaits);

}  // namespace vxo::updater::pipeline
