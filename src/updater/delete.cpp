// The delete phase: files of the previous version that the target no longer has, and
// the folders they leave empty.
#include <unistd.h>

#include <cerrno>

#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/process.h"
#include "updater/updater.h"

namespace vxo::updater {

void removeEmptyParents(const std::string& rootIn, const std::string& folderIn) {
  std::string root = filepath::Clean(rootIn), folder = filepath::Clean(folderIn);
  while (folder != root && folder.starts_with(root + "/")) {
    if (::rmdir(folder.c_str()) != 0) return;  // not empty, or anything else
    folder = filepath::Dir(folder);
  }
}

vxo::Result<int> Engine::deleteFiles(const Context& ctx, const std::vector<manifest::File>& files, Reporter& r,
                                     const Options& o) {
  const size_t n = files.size();
  r.Status(t(o, "delete.progress", 0, n));
  r.Progress(0);
  std::string root = o.Root;
  if (!filepath::IsAbs(root)) {
    auto cwd = platform::WorkingDir();
    if (!cwd) return Fail(cwd.error());
    root = filepath::Join({*cwd, root});
  }
  int deleted = 0;
  for (size_t i = 0; i < n; ++i) {
    if (auto err = ctx.Err()) return Fail(*err);
    const std::string& path = files[i].Path;
    std::string local = filepath::Join({root, path});
    // An empty folder of that name goes too; a full one does not.
    if (::unlink(local.c_str()) == 0 || (errno == EISDIR && ::rmdir(local.c_str()) == 0)) {
      log_.Info("deleted a file", "path", path);
      ++deleted;
    } else if (errno != ENOENT) {
      log_.Warn("could not delete a file", "path", path, "error", ErrnoError("remove " + local, errno));
    }
    removeEmptyParents(root, filepath::Dir(local));
    r.Status(t(o, "delete.progress", i + 1, n));
    r.Progress(static_cast<double>(i + 1) / static_cast<double>(n));
  }
  log_.Info("delete phase complete", "requested", n, "deleted", deleted);
  r.Status(t(o, "delete.succeeded"));
  return deleted;
}

}  // namespace vxo::updater
