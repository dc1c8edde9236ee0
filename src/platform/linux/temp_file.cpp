// Temporary files on Linux: every operation relative to the folder's descriptor, never
// following a link at the last name.
#include "platform/temp_file.h"
#include "platform/linux/permissions.h"
#include "platform/temp_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/files.h"

namespace vxo::platform {
namespace {

constexpr const char* kNoteAttribute = "user.vxostrel.note";
// Note reads into a buffer of this size, so a longer stored note would not fit and would read as
// empty.
constexpr size_t kMaxNoteBytes = 4096;

}  // namespace

Result<TempFile> TempFile::Reuse(const std::string& path, std::string name, Permissions permissions) {
  auto folder = FolderOf(path);
  if (!folder) return Fail(ErrnoError("open " + filepath::Join({filepath::Dir(path), name}), ErrnoOf(folder.error())));
  const int dir = folder->fd_.get();
  int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, FileMode(permissions));
  if (fd < 0) {
    // The error is built before the cleanup, whose calls overwrite errno. Removing what holds the
    // name, such as a link that O_NOFOLLOW refused or an empty folder, lets a later attempt create
    // the file.
    Error err = folder->fail("open", name, errno);
    if (::unlinkat(dir, name.c_str(), 0) != 0 && errno == EISDIR) (void)::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    return Fail(err);
  }
  TempFile file(std::move(*folder), nullptr, filepath::Base(path), std::move(name), OwnedFd(fd));
  // fchmod also ignores the umask, which openat applies to the mode of a new file.
  if (auto set = file.SetPermissions(permissions); !set) return Fail(set);  // a leftover keeps its own mode
  return file;
}

Result<TempFile> TempFile::Resume(const Folder& folder, std::string target, std::string name, Permissions permissions) {
  const int dir = folder.fd_.get();
  // Existing bytes are kept and O_APPEND puts each write at the end. Read access is for ReadBack,
  // which the write-only descriptor from Reuse could not serve.
  int fd = ::openat(dir, name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, FileMode(permissions));
  int err = fd < 0 ? errno : 0;
  OwnedFd owned(fd);
  if (fd >= 0) {
    auto info = Inspect(fd, filepath::Join({folder.shown_, name}));
    if (!info) return Fail(info);
    if (info->kind != EntryKind::File) err = EINVAL;  // a FIFO or a device: never ours to write
  }
  if (err != 0) {
    Error failed = folder.fail("open", name, err);
    if (::unlinkat(dir, name.c_str(), 0) != 0 && errno == EISDIR) (void)::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    return Fail(failed);
  }
  // Only the address of the caller's folder is handed over, where Reuse moves in a folder of its
  // own, so the caller's must stay alive while the file uses it.
  TempFile file(std::nullopt, &folder, std::move(target), std::move(name), std::move(owned));
  file.kept_ = true;
  return file;
}

// After a cut from 250 bytes to 100, the next write to a file from Resume lands at 100, because
// O_APPEND looks up the end anew.
Result<void> TempFile::Truncate(int64_t size) {
  if (::ftruncate(fd_.get(), size) != 0) return Fail(ErrnoError("truncate " + Path(), errno));
  return {};
}

Result<void> TempFile::ReadBack(const std::function<Result<void>(std::string_view)>& read) const {
  std::string buf(1 << 20, '\0');
  // pread takes its own offset and leaves the descriptor's position alone. A file of 2.5 MiB
  // normally arrives as pieces of 1, 1 and 0.5 MiB; then a read of 0 ends the loop.
  for (off_t at = 0;;) {
    ssize_t n = ::pread(fd_.get(), buf.data(), buf.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(ErrnoError("read " + Path(), errno));
    if (n == 0) return {};
    if (auto r = read(std::string_view(buf.data(), static_cast<size_t>(n))); !r) return r;
    at += n;
  }
}

std::string TempFile::Note() const {
  std::string note(kMaxNoteBytes, '\0');
  ssize_t n = ::fgetxattr(fd_.get(), kNoteAttribute, note.data(), note.size());
  // A missing attribute and a failed read both give -1, and so an empty note.
  note.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return note;
}

void TempFile::SetNote(std::string_view note) {
  // A note that cannot be stored still removes the old one, which would otherwise be read as
  // current.
  if (note.empty() || note.size() > kMaxNoteBytes) {
    (void)::fremovexattr(fd_.get(), kNoteAttribute);
    return;
  }
  (void)::fsetxattr(fd_.get(), kNoteAttribute, note.data(), note.size(), 0);
}

Result<void> TempFile::SetPermissions(Permissions permissions) {
  if (::fchmod(fd_.get(), FileMode(permissions)) != 0) return Fail(ErrnoError("chmod " + Path(), errno));
  return {};
}

Result<void> TempFile::Sync() {
  if (::fsync(fd_.get()) != 0) return Fail(ErrnoError("sync " + Path(), errno));
  return {};
}

Result<void> TempFile::refuseOnce() {
  const int dir = folder_->fd_.get();
  if (::renameat2(dir, name_.c_str(), dir, target_.c_str(), RENAME_NOREPLACE) == 0) return {};
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // File systems without RENAME_NOREPLACE: a hard link fails the same way on an existing name.
    if (::linkat(dir, name_.c_str(), dir, target_.c_str(), 0) == 0) {
      (void)::unlinkat(dir, name_.c_str(), 0);
      // The target is in place by now, so failing to remove the temporary name does not count as a
      // failure.
      return {};
    }
    err = errno;
  }
  return Fail(folder_->fail("rename", name_, err));
}

Result<void> TempFile::syncFolder() {
  // The folder is reopened for reading because fsync refuses a descriptor opened with O_PATH.
  OwnedFd dir(::openat(folder_->fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 || ::fsync(dir.get()) != 0) return Fail(ErrnoError("sync " + folder_->shown_, errno));
  return {};
}

}  // namespace vxo::platform
