// Small file-system operations with errors as values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace vxo::platform {

// The classes of a failed system call (base/error.h), as callers of this layer name them.
using vxo::FsError;
using vxo::FsErrorOf;
using vxo::IsFsError;

// Who may use a file or folder that is made. On Linux: files 0644, 0600 and 0755,
// folders 0755, 0700 and 0755 (less what the umask takes).
enum class Permissions {
  Normal,      // everyone reads, the owner writes
  OwnerOnly,   // the owner alone (secrets and their folders)
  Executable,  // a program everyone may run
};

// The system's handle of an open file, folder or socket, opaque to portable code: a
// descriptor on Linux. kNoHandle (-1) is none, on every system.
using NativeHandle = intptr_t;
inline constexpr NativeHandle kNoHandle = -1;

// An open handle, closed with its owner.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(NativeHandle fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& o) noexcept : fd_(std::exchange(o.fd_, kNoHandle)) {}
  OwnedFd& operator=(OwnedFd&& o) noexcept;
  ~OwnedFd();
  NativeHandle get() const { return fd_; }
  bool Valid() const { return fd_ != kNoHandle; }
  // Gives the handle up: the caller closes it (see CloseFd).
  NativeHandle Release() { return std::exchange(fd_, kNoHandle); }
  // Closes now; the close error, if any.
  [[nodiscard]] Result<void> Close();

 private:
  NativeHandle fd_ = kNoHandle;
};
// The same, by the name portable code uses.
using File = OwnedFd;

// What is at a name, without following a link there.
enum class EntryKind { Missing, File, Folder, Link, Other };

// `shown` is the path that errors name ("stat <shown>: ..."), where a descriptor has none.

// What a file is, and its size in bytes.
struct FileInfo {
  EntryKind kind = EntryKind::Other;
  uint64_t size = 0;
};

// The open file's kind and size (never Missing or Link).
[[nodiscard]] Result<FileInfo> Inspect(NativeHandle fd, std::string_view shown = {});

// Whether something is at `path`, following links (a dangling link is nothing).
bool Exists(const std::string& path);

// `path` opened for reading, following links.
[[nodiscard]] Result<OwnedFd> OpenRead(const std::string& path);

// `path` opened for appending, created (0644) when missing. Never through a link at
// `path`: a planted link cannot make the writes land in the file it names.
[[nodiscard]] Result<OwnedFd> OpenAppend(const std::string& path);

// Reads up to `size` bytes (an interrupted read is retried); 0 at the end of the file.
[[nodiscard]] Result<size_t> ReadSome(NativeHandle fd, char* buf, size_t size, std::string_view shown = {});

// Reads up to `size` bytes from `offset` on, whatever the file's position (an
// interrupted read is retried); 0 at or past the end of the file.
[[nodiscard]] Result<size_t> ReadAt(NativeHandle fd, uint64_t offset, char* buf, size_t size,
                                    std::string_view shown = {});

// Tells the system that the file will be read once, from start to end.
void AdviseSequential(NativeHandle fd);

// Closes a descriptor given up by OwnedFd::Release, with the close error if any.
[[nodiscard]] Result<void> CloseFd(NativeHandle fd, std::string_view shown = {});

// Renames `from` to `to`, replacing a file at `to`.
[[nodiscard]] Result<void> Rename(const std::string& from, const std::string& to);

// Removes a file or link (a folder: FsError::IsFolder).
[[nodiscard]] Result<void> Remove(const std::string& path);

// Creates `dir` and every missing parent (with `permissions`).
[[nodiscard]] Result<void> MkdirAll(const std::string& dir, Permissions permissions = Permissions::Normal);

// Writes `data` to `path`, replacing its content (created with `permissions`).
[[nodiscard]] Result<void> WriteFile(const std::string& path, std::string_view data,
                                     Permissions permissions = Permissions::Normal);

// The whole content of the file; a failure carries its kind (FsError::NotFound: no such file).
[[nodiscard]] Result<std::string> ReadFile(const std::string& path);

// The process's standard output and standard error (descriptors 1 and 2 on Linux, the
// console or redirection handles on Windows); kNoHandle when the process has none.
NativeHandle StandardOutput();
NativeHandle StandardError();

// Writes all of `data` to the descriptor, continuing after short writes.
[[nodiscard]] Result<void> WriteAll(NativeHandle fd, std::string_view data);

// Bytes available to this user on the file system holding `path`.
[[nodiscard]] Result<uint64_t> FreeSpace(const std::string& path);

}  // namespace vxo::platform
