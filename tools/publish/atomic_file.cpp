#include "atomic_file.h"

#include "base/fmt.h"

namespace vxo::publish {

Result<AtomicFile> AtomicFile::Create(const std::string& path, platform::Permissions permissions) {
  // A hidden name beside the target, so the rename never crosses file systems.
  auto file = platform::TempFile::Create(path, permissions);
  if (!file) return Fail(ErrnoError("create " + path, ErrnoOf(file.error())));
  if (auto set = file->SetPermissions(permissions); !set) return Fail(ErrnoError("create " + path, ErrnoOf(set.error())));
  return AtomicFile(path, std::move(*file));
}

Result<void> AtomicFile::Write(std::string_view data) {
  if (!file_.IsOpen()) return Fail(Errorf("write %s: the file is already closed", path_));
  if (auto r = file_.Write(data); !r) return Fail(Errorf("write %s: %w", path_, r.error()));
  return {};
}

Result<void> AtomicFile::Commit(Existing existing) {
  if (!file_.IsOpen()) return Fail(Errorf("write %s: the file is already closed", path_));
  if (auto r = file_.Sync(); !r) return Fail(ErrnoError("sync " + path_, ErrnoOf(r.error())));
  if (auto r = file_.Close(); !r) return Fail(ErrnoError("close " + path_, ErrnoOf(r.error())));
  auto moved = file_.Commit({.existing = existing});
  if (!moved) {
    if (IsFsError(moved.error(), FsError::Exists)) return Fail(Errorf("%s already exists; it is left as it was", path_));
    return Fail(ErrnoError("rename to " + path_, ErrnoOf(moved.error())));
  }
  return {};
}

}  // namespace vxo::publish
