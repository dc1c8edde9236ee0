// Internal to the update engine: what the steps of one run share about the client
// folder: the folder itself (every file operation resolves beneath it), the paths the
// target version publishes, the temporary files that this run's downloads have open,
// and the folders whose entries the run changed (flushed once each at its end).
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "manifest/manifest.h"
#include "platform/tree.h"

namespace vxo::updater {

struct RunContext;

struct Workspace {
  platform::Tree tree;
  // The normalised paths of the target's list: views into the list, which outlives the
  // run's workspace.
  std::unordered_set<std::string_view> published;

  Workspace(platform::Tree t, const manifest::FileList& list) : tree(std::move(t)) {
    published.reserve(list.Files.size());
    for (const manifest::File& f : list.Files) published.insert(f.Path);
  }

  // Temporary files in use (relative paths): never removed as leftovers, never taken
  // by a second download. False when another download holds the name already.
  bool Claim(const std::string& temp) {
    std::lock_guard lock(mu_);
    return live_.insert(temp).second;
  }
  void Release(const std::string& temp) {
    std::lock_guard lock(mu_);
    live_.erase(temp);
  }
  bool InUse(const std::string& temp) const {
    std::lock_guard lock(mu_);
    return live_.contains(temp);
  }

  // The folder `dir`, made with its missing parents; the folders that hold the ones
  // made count as changed.
  [[nodiscard]] Result<platform::Folder> MakeFolder(std::string_view dir);
  // The entries of the folder `dir` (relative) changed: a file was renamed into it, or
  // something in it deleted.
  void Changed(std::string_view dir);
  // Flushes every changed folder that is still there, once; a failure is logged.
  void FlushChanged(const RunContext& run);

 private:
  mutable std::mutex mu_;
  std::unordered_set<std::string> live_;
  std::set<std::string> changed_;
};

}  // namespace vxo::updater
