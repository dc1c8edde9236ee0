#include "logging/rotating.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/files.h"

namespace vxo::logging {
namespace {

Result<int> openAppend(const std::string& path) {
  // Never through a link: a planted "updater.log" link would make the log append to
  // whatever file it names.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return Fail(ErrnoError("open " + path, errno));
  return fd;
}

}  // namespace

Result<std::unique_ptr<RotatingWriter>> RotatingWriter::Open(const std::string& path) {
  if (path.empty()) return Fail(Error("logging: no path given"));
  if (auto made = platform::MkdirAll(filepath::Dir(path)); !made) return Fail(made.error());
  auto fd = openAppend(path);
  if (!fd) return Fail(fd.error());
  struct stat st;
  if (::fstat(*fd, &st) != 0) {
    int err = errno;
    ::close(*fd);
    return Fail(ErrnoError("stat " + path, err));
  }
  return std::unique_ptr<RotatingWriter>(new RotatingWriter(path, *fd, static_cast<uint64_t>(st.st_size)));
}

RotatingWriter::~RotatingWriter() { (void)Close(); }

Result<size_t> RotatingWriter::Write(std::string_view data) {
  std::lock_guard lock(mu_);
  if (fd_ < 0 || broken_) return Fail(Errorf("write %s: file already closed", path_));
  if (size_ + data.size() > kRotateSize) (void)rotate();  // a failed rotation keeps writing here
  if (broken_) return Fail(Errorf("write %s: file already closed", path_));
  auto written = platform::WriteAll(fd_, data);
  if (!written) return Fail(Errorf("write %s: %w", path_, written.error()));
  size_ += data.size();
  return data.size();
}

Result<void> RotatingWriter::rotate() {
  if (::close(fd_) != 0) return Fail(ErrnoError("close " + path_, errno));
  std::string older = Sprintf("%s.%d", path_, 1);
  ::unlink(older.c_str());
  ::rename(path_.c_str(), older.c_str());
  auto fd = openAppend(path_);
  if (!fd) {
    broken_ = true;  // every later write fails: the session's file logging ends here
    return Fail(fd.error());
  }
  fd_ = *fd;
  size_ = 0;
  return {};
}

Result<void> RotatingWriter::Close() {
  std::lock_guard lock(mu_);
  if (fd_ < 0) return {};
  int fd = fd_.exchange(-1);
  if (broken_) return {};  // already closed by the failed rotation
  if (::close(fd) != 0) return Fail(ErrnoError("close " + path_, errno));
  return {};
}

}  // namespace vxo::logging
