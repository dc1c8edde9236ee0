// Internal to the update engine: planning a run, the first step.
#pragma once

#include <vector>

#include "manifest/manifest.h"
#include "updater/run_context.h"

namespace vxo::updater {

struct Plan {
  // The files to look at, unless checkAll says every published file (a large client's
  // list is not copied for a full check); the files to delete.
  std::vector<manifest::File> toCheck, toDelete;
  bool checkAll = false;
  bool alreadyCurrent = false;
  manifest::FileList published;
};

// Fetches the target's file list and decides between an incremental update (against
// the installed version's list) and a full check of every published file.
[[nodiscard]] vxo::Result<Plan> plan(const RunContext& run, const Context& ctx);

// Compares the previous version's list with the published one: the files to look at
// (new or changed, in published order) and the files to delete (gone, in previous order).
void diff(const manifest::FileList& previous, const manifest::FileList& published,
          std::vector<manifest::File>& toCheck, std::vector<manifest::File>& toDelete);

}  // namespace vxo::updater
