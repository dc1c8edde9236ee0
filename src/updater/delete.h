// Internal to the update engine: the delete step.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "manifest/manifest.h"
#include "updater/run_context.h"

namespace vxo::platform {
class Tree;
}

namespace vxo::updater {

struct Workspace;

// Deletes the files the target no longer has, and the folders they leave empty; the
// number deleted. A file that cannot be deleted is logged and left.
[[nodiscard]] vxo::Result<int> deleteFiles(const RunContext& run, const Context& ctx, Workspace& ws,
                                           const std::vector<manifest::File>& files);

// Deletes the empty folders from `folder` (relative to the client folder) up to, not
// including, the client folder; the folder that lost the last one deleted, if any.
std::optional<std::string> removeEmptyParents(const platform::Tree& tree, std::string folder);

}  // namespace vxo::updater
