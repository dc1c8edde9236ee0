#include "updater/workspace.h"

#include "base/filepath.h"
#include "updater/run_context.h"

namespace vxo::updater {

Result<platform::Folder> Workspace::MakeFolder(std::string_view dir) {
  std::vector<std::string> made;
  auto folder = tree.OpenFolder(dir, true, &made);
  for (const std::string& m : made) Changed(filepath::Dir(m));
  return folder;
}

void Workspace::Changed(std::string_view dir) {
  std::string clean = filepath::Clean(dir);
  std::lock_guard lock(mu_);
  changed_.insert(std::move(clean));
}

void Workspace::FlushChanged(const RunContext& run) {
  std::set<std::string> dirs;
  {
    std::lock_guard lock(mu_);
    dirs.swap(changed_);
  }
  for (const std::string& dir : dirs) {
    auto folder = tree.OpenFolder(dir, false);
    // A folder the delete step emptied and removed: its parent's entry is what changed.
    if (!folder && IsFsError(folder.error(), FsError::NotFound)) continue;
    vxo::Result<void> flushed = folder ? run.flusher.Folder(*folder) : vxo::Result<void>(Fail(folder));
    if (!flushed) run.log.Warn("could not flush a folder to disk", "path", dir, "error", flushed.error());
  }
}

}  // namespace vxo::updater
