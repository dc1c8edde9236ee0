// The log file: appended to across runs, rotated to one ".1" generation when a write
// would take it past 5 MiB. A record is always written whole into one file.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/files.h"

namespace vxo::logging {

inline constexpr uint64_t kRotateSize = 5u << 20;  // 5,242,880 bytes

class RotatingWriter {
 public:
  // Creates the parent folders and opens `path` for appending.
  [[nodiscard]] static Result<std::unique_ptr<RotatingWriter>> Open(const std::string& path);
  ~RotatingWriter();
  RotatingWriter(const RotatingWriter&) = delete;
  RotatingWriter& operator=(const RotatingWriter&) = delete;

  // Writes `data` in one piece, rotating first when it would not fit.
  [[nodiscard]] Result<size_t> Write(std::string_view data);
  // Closes the file; later calls do nothing.
  [[nodiscard]] Result<void> Close();

  const std::string& Path() const { return path_; }
  // The open descriptor or -1; readable from a signal handler.
  platform::NativeHandle Descriptor() const { return broken_ ? platform::kNoHandle : fd_.load(); }

 private:
  RotatingWriter(std::string path, platform::NativeHandle fd, uint64_t size) : path_(std::move(path)), fd_(fd), size_(size) {}
  Result<void> rotate();  // with mu_ held

  std::mutex mu_;
  const std::string path_;
  std::atomic<platform::NativeHandle> fd_;  // kNoHandle once closed
  std::atomic<bool> broken_ = false;  // a rotation closed the file and could not reopen it
  uint64_t size_;
};

}  // namespace vxo::logging
