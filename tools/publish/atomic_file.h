// Output files that appear whole or not at all: the bytes go to a temporary file in the
// same folder, which is renamed over the final name only by Commit. A file dropped
// before Commit (an error, an early return) takes its temporary file with it.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace vxo::publish {

enum class Existing { Replace, Refuse };

class AtomicFile {
 public:
  // Starts `path`; its folder must exist.
  [[nodiscard]] static Result<AtomicFile> Create(const std::string& path, mode_t mode = 0644);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  [[nodiscard]] Result<void> Write(std::string_view data);
  // Flushes to disk and moves the file to its name. With Existing::Refuse an existing
  // file of that name is an error and is left as it was.
  [[nodiscard]] Result<void> Commit(Existing existing = Existing::Replace);

  const std::string& path() const { return path_; }

 private:
  AtomicFile(std::string path, std::string temp, int fd) : path_(std::move(path)), temp_(std::move(temp)), fd_(fd) {}
  void discard();

  std::string path_;
  std::string temp_;  // empty once committed or discarded
  int fd_ = -1;
};

}  // namespace vxo::publish
