// Internal to the update engine: the last part of a download, the check before the
// commit. The temporary file's size and SHA-512 must be those published; then it is
// flushed to the disk, closed, and only then takes the target's name (a crash leaves
// the old file or the whole new one). Errors name no file (the caller adds
// it), but for a folder in the target's place (pathConflictError).
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/error.h"
#include "manifest/manifest.h"
#include "updater/pipeline/temp_target.h"

namespace vxo::updater {
class Flusher;
}

namespace vxo::updater::pipeline {

// The time waited for another program to let go of the target.
[[nodiscard]] vxo::Result<std::chrono::milliseconds> CheckAndCommit(
    TempTarget& target, const manifest::File& f, int64_t written, std::string_view digest, Flusher& flusher,
    std::span<const std::chrono::milliseconds> lockedWaits);

}  // namespace vxo::updater::pipeline
