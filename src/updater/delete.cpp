// The delete phase: files of the previous version that the target no longer has, and
// the folders they leave empty.
#include "updater/delete.h"


#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/tree.h"
#include "updater/workspace.h"

namespace vxo::updater {

std::optional<std::string> removeEmptyParents(const platform::Tree& tree, std::string folder) {
  folder = filepath::Clean(folder);
  std::optional<std::string> changed;
  while (folder != "." && !folder.starts_with("../")) {
    auto parent = tree.OpenFolder(filepath::Dir(folder), false);
    if (!parent || !parent->RemoveFolder(filepath::Base(folder))) break;  // not empty, or anything else
    folder = filepath::Dir(folder);
    changed = folder;
  }
  return changed;
}

vxo::Result<int> deleteFiles(const RunContext& run, const Context& ctx, Workspace& ws,
                             const std::vector<manifest::File>& files) {
  Reporter& r = run.reporter;
  const size_t n = files.size();
  r.Status(run.t("delete.progress", 0, n));
  r.Progress(0);
  int deleted = 0;
  for (size_t i = 0; i < n; ++i) {
    if (auto err = ctx.Err()) return Fail(*err);
    const std::string& path = files[i].Path;
    const std::string dir = filepath::Dir(path);
    // Resolved beneath the client folder: a link never leads the deletion outside.
    auto gone = [&]() -> vxo::Result<void> {
      auto folder = ws.tree.OpenFolder(dir, false);
      if (!folder) return Fail(folder);
      auto removed = folder->Remove(filepath::Base(path));
      // An empty folder of that name goes too; a full one does not.
      if (!removed && IsFsError(removed.error(), FsError::IsFolder)) return folder->RemoveFolder(filepath::Base(path));
      return removed;
    }();
    if (gone) {
      run.log.Info("deleted a file", "path", path);
      ws.Changed(dir);
      ++deleted;
    } else if (auto e = FsErrorOf(gone.error()); e != FsError::NotFound && e != FsError::NotFolder) {
      run.log.Warn("could not delete a file", "path", path, "error", gone.error());
    }
    if (auto changed = removeEmptyParents(ws.tree, dir)) ws.Changed(*changed);
    r.Report({Amounts::Phase::Delete, static_cast<int64_t>(i + 1), static_cast<int64_t>(n), 0, 0});
    r.Status(run.t("delete.progress", i + 1, n));
    r.Progress(static_cast<double>(i + 1) / static_cast<double>(n));
  }
  run.log.Info("delete phase complete", "requested", n, "deleted", deleted);
  r.Status(run.t("delete.succeeded"));
  return deleted;
}

}  // namespace vxo::updater
