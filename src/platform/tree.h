// File operations that stay inside one folder (the client folder). Paths are relative
// to it and resolve beneath it: a link is followed only while it leads to a place
// inside; a link that leads out is refused, so nothing outside is ever created,
// replaced, read or deleted through it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/files.h"

namespace vxo::platform {

// A link inside the folder that leads out of it. `link` is its path relative to the
// folder.
struct LinkOutside {
  std::string link;
};

// A file (or anything but a folder) where a folder belongs. `path` is relative.
struct NotAFolder {
  std::string path;
};

// One folder of the tree, open. Its operations take single names (no "/") and never
// follow a link at that name.
class Folder {
 public:
  // Its path relative to the tree ("." for the tree's own folder).
  const std::string& Path() const { return path_; }

  // A new file of that name (fails when the name is taken), for writing.
  [[nodiscard]] Result<OwnedFd> CreateNew(std::string_view name, Permissions permissions = Permissions::Normal) const;
  // Renames within this folder, replacing `to` (a link at `to` is replaced, not followed).
  [[nodiscard]] Result<void> Rename(std::string_view from, std::string_view to) const;
  // Removes a file or link (a folder: FsError::IsFolder).
  [[nodiscard]] Result<void> Remove(std::string_view name) const;
  // Removes an empty folder.
  [[nodiscard]] Result<void> RemoveFolder(std::string_view name) const;
  [[nodiscard]] Result<EntryKind> Kind(std::string_view name) const;
  // When the file or link at `name` was last written.
  [[nodiscard]] Result<std::chrono::system_clock::time_point> ModifiedAt(std::string_view name) const;
  // Gives the owner write permission (0644) on a file; a link is left alone.
  [[nodiscard]] Result<void> MakeWritable(std::string_view name) const;
  // The names in the folder.
  [[nodiscard]] Result<std::vector<std::string>> Names() const;
  // Puts the folder's entries (names made, renamed in or removed) on the disk, so that
  // they outlive a crash or a power cut ("sync <path>").
  [[nodiscard]] Result<void> Sync() const;

 private:
  friend class Tree;
  friend class TempFile;
  Folder(OwnedFd fd, std::string path, std::string shown)
      : fd_(std::move(fd)), path_(std::move(path)), shown_(std::move(shown)) {}
  Error fail(std::string_view op, std::string_view name, int errnum) const;

  OwnedFd fd_;
  std::string path_;   // relative to the tree
  std::string shown_;  // the full path, for messages
};

class Tree {
 public:
  // The folder at `root`, which must exist (a link at `root` itself is the user's
  // choice and is followed).
  [[nodiscard]] static Result<Tree> Open(const std::string& root);

  const std::string& Root() const { return root_; }

  // The folder `dir` ("" or "." for the root). With `create`, missing folders are made
  // (Permissions::Normal), and `made` (when given) gets the path of each folder made, from
  // the top down. Errors: a link leading out (LinkOutside), a file in the way
  // (NotAFolder), or the system's (FsError::NotFound when it does not exist).
  [[nodiscard]] Result<Folder> OpenFolder(std::string_view dir, bool create,
                                          std::vector<std::string>* made = nullptr) const;

  // `path` opened for reading, following links only while they stay inside. Never
  // blocks on a FIFO or a device: the caller checks the type on the descriptor.
  [[nodiscard]] Result<OwnedFd> OpenRead(std::string_view path) const;

 private:
  Tree(OwnedFd fd, std::string root, std::string real)
      : fd_(std::move(fd)), root_(std::move(root)), real_(std::move(real)) {}
  Result<OwnedFd> resolve(std::string_view path, int flags, std::vector<std::string>* made = nullptr) const;
  Result<Folder> walk(std::string_view dir, bool create, std::vector<std::string>* made) const;
  Error outside(std::string_view link) const;

  OwnedFd fd_;
  std::string root_;
  std::string real_;  // the root with every link resolved
};

}  // namespace vxo::platform
