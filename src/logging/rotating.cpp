#include "logging/rotating.h"

#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/files.h"

namespace vxo::logging {

Result<std::unique_ptr<RotatingWriter>> RotatingWriter::Open(const std::string& path) {
  if (path.empty()) return Fail(Error("logging: no path given"));
  if (auto made = platform::MkdirAll(filepath::Dir(path)); !made) return Fail(made);
  // Never through a link: a planted "updater.log" link would make the log append to
  // whatever file it names.
  auto fd = platform::OpenAppend(path);
  if (!fd) return Fail(fd);
  auto info = platform::Inspect(fd->get(), path);
  if (!info) return Fail(info);
  return std::unique_ptr<RotatingWriter>(new RotatingWriter(path, fd->Release(), info->size));
}

RotatingWriter::~RotatingWriter() { (void)Close(); }

Result<size_t> RotatingWriter::Write(std::string_view data) {
  std::lock_guard lock(mu_);
  if (fd_ == platform::kNoHandle || broken_) return Fail(Errorf("write %s: file already closed", path_));
  if (size_ + data.size() > kRotateSize) (void)rotate();  // a failed rotation keeps writing here
  if (broken_) return Fail(Errorf("write %s: file already closed", path_));
  auto written = platform::WriteAll(fd_, data);
  if (!written) return Fail(Errorf("write %s: %w", path_, written.error()));
  size_ += data.size();
  return data.size();
}

Result<void> RotatingWriter::rotate() {
  if (auto closed = platform::CloseFd(fd_, path_); !closed) return closed;
  std::string older = Sprintf("%s.%d", path_, 1);
  (void)platform::Remove(older);
  (void)platform::Rename(path_, older);
  auto fd = platform::OpenAppend(path_);
  if (!fd) {
    broken_ = true;  // every later write fails: the session's file logging ends here
    return Fail(fd);
  }
  fd_ = fd->Release();
  size_ = 0;
  return {};
}

Result<void> RotatingWriter::Close() {
  std::lock_guard lock(mu_);
  if (fd_ == platform::kNoHandle) return {};
  platform::NativeHandle fd = fd_.exchange(platform::kNoHandle);
  if (broken_) return {};  // already closed by the failed rotation
  return platform::CloseFd(fd, path_);
}

}  // namespace vxo::logging
