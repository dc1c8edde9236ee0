// Files that appear whole or not at all: the bytes go to a temporary file beside the
// target, which takes the target's name only when committed. A temporary file that is
// dropped before (an error, an early return) is closed and removed with it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "platform/tree.h"

namespace vxo::platform {

// What a commit does with a file already at the target's name.
enum class Existing {
  // Replaced in one rename (a link there is replaced, never followed).
  Replace,
  // Replaced; when the rename fails, the target is removed and the rename tried again
  // (when access is denied, it is first made writable: a regular file only, never a
  // link's target). A folder at the target stays and fails with FsError::IsFolder.
  Force,
  // Left as it is: the commit fails with FsError::Exists and nothing is moved.
  Refuse,
};

struct CommitOptions {
  Existing existing = Existing::Replace;
  // The file's bytes reach the disk before it takes the name (when it is still open at
  // the commit), and the folder's entry after.
  bool durable = false;
  // While the move fails because another program holds the target (FsError::Locked), it
  // is tried again after each of these waits in turn.
  std::span<const std::chrono::milliseconds> lockedWaits = {};
};

class TempFile {
 public:
  // Gives a name for the temporary file; asked again while the names it gives are taken.
  using Namer = std::function<std::string()>;

  // A new file in `folder` (which must outlive it) for the folder's entry `target`.
  [[nodiscard]] static Result<TempFile> Create(const Folder& folder, std::string target, const Namer& namer,
                                               Permissions permissions = Permissions::Normal);
  // The same beside `path`, whose folder is opened; by default with a hidden name
  // (HiddenTempName).
  [[nodiscard]] static Result<TempFile> Create(const std::string& path, Permissions permissions = Permissions::Normal,
                                               const Namer& namer = nullptr);
  // Beside `path` at the one name `name` that is kept for it: a file left there by an
  // earlier attempt is emptied, given `permissions` and taken over. Whatever else is in the way
  // (a link, an empty folder) fails this attempt and is removed for the next one.
  [[nodiscard]] static Result<TempFile> Reuse(const std::string& path, std::string name, Permissions permissions);
  // In `folder` (which must outlive it) at the one name `name` kept for the entry
  // `target` from one attempt to the next: a file an earlier attempt left there is taken
  // up as it stands, and writing goes on at its end; a missing one is made. Dropped
  // uncommitted, it stays (closed) for the next attempt; Remove() ends it. Whatever else
  // is in the way (a link, a folder) fails this attempt and is removed for the next one.
  [[nodiscard]] static Result<TempFile> Resume(const Folder& folder, std::string target, std::string name,
                                               Permissions permissions = Permissions::Normal);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  // Its name in the folder, and its full path (for messages).
  const std::string& Name() const { return name_; }
  std::string Path() const;
  bool IsOpen() const { return fd_.get() >= 0; }

  [[nodiscard]] Result<void> Write(std::string_view bytes);
  // The bytes in the open file.
  [[nodiscard]] Result<int64_t> Size() const;
  // Cuts the open file to its first `size` bytes; writing goes on at the new end.
  [[nodiscard]] Result<void> Truncate(int64_t size);
  // Gives the open file's bytes, from the first, in pieces to `read`.
  [[nodiscard]] Result<void> ReadBack(const std::function<Result<void>(std::string_view)>& read) const;
  // A short text kept with the open file where its file system keeps such notes (an
  // extended attribute): "" when there is none or they are not kept. Best effort.
  std::string Note() const;
  void SetNote(std::string_view note);
  // Removes the file now, also one kept for another attempt.
  void Remove();
  // Gives the file exactly `permissions`, whatever the umask took from it at creation.
  [[nodiscard]] Result<void> SetPermissions(Permissions permissions);
  // Flushes the bytes to the disk ("sync <path>").
  [[nodiscard]] Result<void> Sync();
  // Closes the file ("close <path>"); it stays until committed or dropped.
  [[nodiscard]] Result<void> Close();
  // Closes the file if it is open and moves it to the target's name; the time spent
  // waiting for a lock on the target. A failed commit leaves the file to be removed.
  [[nodiscard]] Result<std::chrono::milliseconds> Commit(const CommitOptions& options = {});

 private:
  TempFile(std::optional<Folder> own, const Folder* folder, std::string target, std::string name, OwnedFd fd);
  static Result<std::pair<std::string, OwnedFd>> createNew(const Folder& folder, const Namer& namer, Permissions permissions);
  Result<void> moveOnce(Existing existing);
  Result<void> refuseOnce();
  Result<void> syncFolder();
  void discard();

  std::optional<Folder> own_;  // the folder, when this file opened it
  const Folder* folder_;
  std::string target_, name_;
  OwnedFd fd_;
  bool live_ = true;  // the file is there and ours: neither committed nor removed
  bool kept_ = false;  // dropped uncommitted, it stays for another attempt
};

// `name` cut (at a character boundary) so that `added` more bytes still fit a 255-byte
// file name; whole when they do.
std::string FitName(std::string_view name, size_t added);

// ".<target>.tmp-" and six random letters or digits, with the target cut to fit.
std::string HiddenTempName(std::string_view target);

// Runs `attempt`, and again after each of `waits` in turn while it fails because another
// program holds the file (FsError::Locked); the time waited, or the last failure.
Result<std::chrono::milliseconds> RetryWhileLocked(const std::function<Result<void>()>& attempt,
                                                   std::span<const std::chrono::milliseconds> waits);

}  // namespace vxo::platform
