#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/files.h"

namespace vxo::publish {

Result<AtomicFile> AtomicFile::Create(const std::string& path, mode_t mode) {
  // A hidden name beside the target, so the rename never crosses file systems.
  // A long name is cut so that the temporary one still fits a file system's 255 bytes.
  std::string dir = filepath::Dir(path), stem = filepath::Base(path);
  constexpr size_t kAdded = std::string_view(". .tmp-XXXXXX").size() - 1;
  if (stem.size() > 255 - kAdded) stem.resize(255 - kAdded);
  std::string temp = dir + "/." + stem + ".tmp-XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Fail(ErrnoError("create " + path, errno));
  if (::fchmod(fd, mode) != 0) {
    int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return Fail(ErrnoError("create " + path, err));
  }
  return AtomicFile(path, std::move(temp), fd);
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : path_(std::move(other.path_)), temp_(std::exchange(other.temp_, {})), fd_(std::exchange(other.fd_, -1)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    discard();
    path_ = std::move(other.path_);
    temp_ = std::exchange(other.temp_, {});
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

Result<void> AtomicFile::Write(std::string_view data) {
  if (fd_ < 0) return Fail(Errorf("write %s: the file is already closed", path_));
  if (auto r = platform::WriteAll(fd_, data); !r) return Fail(Errorf("write %s: %w", path_, r.error()));
  return {};
}

Result<void> AtomicFile::Commit(Existing existing) {
  if (fd_ < 0) return Fail(Errorf("write %s: the file is already closed", path_));
  if (::fsync(fd_) != 0) return Fail(ErrnoError("sync " + path_, errno));
  int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) return Fail(ErrnoError("close " + path_, errno));
  int moved = existing == Existing::Replace
                  ? ::rename(temp_.c_str(), path_.c_str())
                  : ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE);
  if (moved != 0 && existing == Existing::Refuse && (errno == EINVAL || errno == ENOSYS)) {
    // File systems without RENAME_NOREPLACE: a hard link fails the same way on an existing name.
    moved = ::link(temp_.c_str(), path_.c_str());
    if (moved == 0) ::unlink(temp_.c_str());
  }
  if (moved != 0) {
    if (errno == EEXIST) return Fail(Errorf("%s already exists; it is left as it was", path_));
    return Fail(ErrnoError("rename to " + path_, errno));
  }
  temp_.clear();
  return {};
}


}  // namespace vxo::publish
