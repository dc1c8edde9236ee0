// Output files that appear whole or not at all: the bytes go to a temporary file in the
// same folder, which is renamed over the final name only by Commit. A file dropped
// before Commit (an error, an early return) takes its temporary file with it.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/temp_file.h"

namespace vxo::publish {

using Existing = platform::Existing;

class AtomicFile {
 public:
  // Starts `path`; its folder must exist.
  [[nodiscard]] static Result<AtomicFile> Create(const std::string& path,
                                                 platform::Permissions permissions = platform::Permissions::Normal);

  [[nodiscard]] Result<void> Write(std::string_view data);
  // Flushes to disk and moves the file to its name. With Existing::Refuse an existing
  // file of that name is an error and is left as it was.
  [[nodiscard]] Result<void> Commit(Existing existing = Existing::Replace);

  const std::string& path() const { return path_; }

 private:
  AtomicFile(std::string path, platform::TempFile file) : path_(std::move(path)), file_(std::move(file)) {}

  std::string path_;
  platform::TempFile file_;
};

}  // namespace vxo::publish
