/*
 * Reports each failure under the final path, which is the name the user knows. Once Commit has
 * closed the temporary file, the IsOpen checks turn away further calls of Write and Commit.
 */
#include "atomic_file.h"

#include "base/fmt.h"
#include "client_fs.h"

namespace vxo::publish {

Result<AtomicFile> AtomicFile::Create(const std::string& path, platform::Permissions permissions) {
  // A hidden name beside the target, so the rename never crosses file systems.
  auto file = platform::TempFile::Create(path, permissions);
  if (!file) return Fail(SystemFailure("create " + path, file.error()));
  if (auto set = file->SetPermissions(permissions); !set) return Fail(SystemFailure("create " + path, set.error()));
  return AtomicFile(path, std::move(*file));
}

Result<void> AtomicFile::Write(std::string_view data) {
  if (!file_.IsOpen()) return Fail(Errorf("write %s: the file is already closed", path_));
  if (auto r = file_.Write(data); !r) return Fail(Errorf("write %s: %w", path_, r.error()));
  return {};
}

Result<void> AtomicFile::Commit(Existing existing) {
  if (!file_.IsOpen()) return Fail(Errorf("write %s: the file is already closed", path_));
  // Synced before the rename, or a crash could leave the final name on a file whose data never
  // reached the disk.
  if (auto r = file_.Sync(); !r) return Fail(SystemFailure("sync " + path_, r.error()));
  if (auto r = file_.Close(); !r) return Fail(SystemFailure("close " + path_, r.error()));
  // The file is closed by now, so a Commit that fails here cannot be repeated on the same object.
  auto moved = file_.Commit({.existing = existing});
  if (!moved) {
    if (IsFsError(moved.error(), FsError::Exists)) return Fail(Errorf("%s already exists; it is left as it was", path_));
    return Fail(SystemFailure("rename to " + path_, moved.error()));
  }
  return {};
}

}  // namespace vxo::publish
