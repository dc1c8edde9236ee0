// Small file-system operations with errors as values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "base/error.h"

namespace vxo::platform {

// Creates `dir` and every missing parent (mode 0755 unless given).
[[nodiscard]] Result<void> MkdirAll(const std::string& dir, mode_t mode = 0755);

// Writes `data` to `path`, replacing its content (created with `mode`).
[[nodiscard]] Result<void> WriteFile(const std::string& path, std::string_view data, mode_t mode = 0644);

// The whole content of the file; a failure carries its errno (ENOENT: no such file).
[[nodiscard]] Result<std::string> ReadFile(const std::string& path);

// Writes all of `data` to the descriptor, continuing after short writes.
[[nodiscard]] Result<void> WriteAll(int fd, std::string_view data);

// Bytes available to this user on the file system holding `path`.
[[nodiscard]] Result<uint64_t> FreeSpace(const std::string& path);

// Flushes the file system holding `path` to its storage.
[[nodiscard]] Result<void> SyncFileSystem(const std::string& path);

}  // namespace vxo::platform
