#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/files.h"
#include "platform/linux/permissions.h"

namespace vxo::platform {
namespace {

// Gives "stat a.log" for "stat" and "a.log", and just "stat" when no path is known.
std::string opText(std::string_view op, std::string_view shown) {
  std::string text(op);
  if (!shown.empty()) text.append(" ").append(shown);
  return text;
}

}  // namespace

OwnedFd& OwnedFd::operator=(OwnedFd&& o) noexcept {
  // Without this test, moving an object onto itself would close the descriptor it goes on holding.
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

OwnedFd::~OwnedFd() {
  if (fd_ >= 0) ::close(fd_);
}

Result<void> OwnedFd::Close() {
  if (fd_ < 0) return {};
  // The member becomes -1 before the result is known, so the destructor does not close the number
  // again even when close fails.
  int rc = ::close(std::exchange(fd_, -1));
  if (rc != 0) return Fail(ErrnoError("close", errno));
  return {};
}

Result<FileInfo> Inspect(NativeHandle fd, std::string_view shown) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return Fail(ErrnoError(opText("stat", shown), errno));
  EntryKind kind = S_ISREG(st.st_mode) ? EntryKind::File : S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::Other;
  return FileInfo{kind, static_cast<uint64_t>(st.st_size)};
}

bool Exists(const std::string& path) {
  struct stat st;
  // Also false when stat fails for another reason, such as a parent folder that may not be
  // searched.
  return ::stat(path.c_str(), &st) == 0;
}

Result<OwnedFd> OpenRead(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(ErrnoError("open " + path, errno));
  return OwnedFd(fd);
}

Result<OwnedFd> OpenAppend(const std::string& path) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a link, and O_APPEND moves
  // each write to the current end of the file.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return Fail(ErrnoError("open " + path, errno));
  return OwnedFd(fd);
}

Result<size_t> ReadSome(NativeHandle fd, char* buf, size_t size, std::string_view shown) {
  while (true) {
    ssize_t n = ::read(fd, buf, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return Fail(ErrnoError(opText("read", shown), errno));
  }
}

Result<size_t> ReadAt(NativeHandle fd, uint64_t offset, char* buf, size_t size, std::string_view shown) {
  while (true) {
    ssize_t n = ::pread(static_cast<int>(fd), buf, size, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return Fail(ErrnoError(opText("read", shown), errno));
  }
}

void AdviseSequential(NativeHandle fd) { ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }

Result<void> CloseFd(NativeHandle fd, std::string_view shown) {
  if (::close(fd) != 0) return Fail(ErrnoError(opText("close", shown), errno));
  return {};
}

Result<void> Rename(const std::string& from, const std::string& to) {
  // Both names must be on the same file system; otherwise rename fails with EXDEV.
  if (::rename(from.c_str(), to.c_str()) != 0) return Fail(ErrnoError("rename " + from + " " + to, errno));
  return {};
}

Result<void> Remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return Fail(ErrnoError("remove " + path, errno));
  return {};
}

Result<void> MkdirAll(const std::string& dir, Permissions permissions) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return Fail(ErrnoError("mkdir " + dir, ENOTDIR));
  }
  std::string parent = filepath::Dir(dir);
  if (parent != dir && parent != "." && parent != "/") {
    if (auto r = MkdirAll(parent, permissions); !r) return r;
  }
  if (::mkdir(dir.c_str(), FolderMode(permissions)) != 0 && errno != EEXIST) return Fail(ErrnoError("mkdir " + dir, errno));
  return {};
}

Result<std::string> ReadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(ErrnoError("open " + path, errno));
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return Fail(ErrnoError("read " + path, err));
    }
    // The end is found by reading, not from the file's size, so a file that grows meanwhile is
    // read on.
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

NativeHandle StandardOutput() { return STDOUT_FILENO; }
NativeHandle StandardError() { return STDERR_FILENO; }

Result<void> WriteAll(NativeHandle fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(ErrnoError("write", errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Result<void> WriteFile(const std::string& path, std::string_view data, Permissions permissions) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, FileMode(permissions));
  if (fd < 0) return Fail(ErrnoError("open " + path, errno));
  auto written = WriteAll(fd, data);
  int closed = ::close(fd);
  if (!written) return Fail(Errorf("write %s: %w", path, written.error()));
  if (closed != 0) return Fail(ErrnoError("close " + path, errno));
  return {};
}

Result<uint64_t> FreeSpace(const std::string& path) {
  struct statvfs st;
  if (::statvfs(path.c_str(), &st) != 0) return Fail(ErrnoError("statvfs " + path, errno));
  // f_bavail counts blocks of f_frsize bytes: 1000 blocks of 4096 give 4096000. The cast makes the
  // product 64 bits wide.
  return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

}  // namespace vxo::platform
