/*
 * Turns a folder on disk into a sorted list of published paths and the places to read them from.
 * ListClientFiles resolves the root and hands it to a Walker, which descends folder by folder,
 * adds regular files and stops at the first entry that cannot be published. The walk shares one
 * chain of resolved folders, pushed before a descent and popped after it, so links can be judged
 * by where they really lead.
 */
#include "client_tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "base/fmt.h"
#include "manifest/manifest.h"

namespace vxo::publish {
namespace {

Result<std::string> realPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return Fail(ErrnoError("resolve " + path, errno));
  return std::string(resolved.get());
}

// The character after the prefix must be a slash, so /c/data2 does not count as inside /c/data. A
// folder counts as inside itself.
bool within(const std::string& path, const std::string& dir) {
  return path == dir || (path.starts_with(dir) && (dir == "/" || path[dir.size()] == '/'));
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

class Walker {
 public:
  explicit Walker(std::string realRoot) : root_(std::move(realRoot)) {}

  // Reads the folder at `diskPath`, published as `relDir`. `chain` holds the resolved
  // folders from the root down to this one, to catch links back up the tree.
  Result<void> walk(const std::string& diskPath, const std::string& relDir, std::vector<std::string>& chain) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(diskPath.c_str()));
    if (!dir) return Fail(ErrnoError("read folder " + diskPath, errno));
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error; clearing errno first tells the two
    // apart.
    errno = 0;
    while (dirent* d = ::readdir(dir.get())) {
      std::string name = d->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
    }
    if (errno != 0) return Fail(ErrnoError("read folder " + diskPath, errno));
    // Closed before the descent, so a deep tree does not hold one open folder per level.
    dir.reset();

    for (const std::string& name : names) {
      std::string disk = diskPath + "/" + name;
      std::string rel = relDir.empty() ? name : relDir + "/" + name;
      struct stat st;
      if (::lstat(disk.c_str(), &st) != 0) return Fail(ErrnoError("stat " + disk, errno));
      // Built from the resolved parent, not from diskPath, which may run through a link.
      std::string real = chain.back() + "/" + name;
      if (S_ISLNK(st.st_mode)) {
        auto target = realPath(disk);
        if (!target) return Fail(Errorf("client folder: %q is a symbolic link that cannot be followed: %w", rel, target.error()));
        if (!within(*target, root_)) {
          return Fail(Errorf("client folder: %q is a symbolic link that leads outside the folder", rel));
        }
        real = *target;
        if (::stat(real.c_str(), &st) != 0) return Fail(ErrnoError("stat " + disk, errno));
      }
      if (S_ISREG(st.st_mode)) {
        if (auto r = add(rel, disk); !r) return r;
      } else if (S_ISDIR(st.st_mode)) {
        // Refuses a target that is, or lies above, a folder now being walked; otherwise the
        // recursion would not end. With the chain /c, /c/data, a link data/up to /c is caught,
        // while a link to the sibling /c/real is followed.
        if (std::ranges::any_of(chain, [&](const std::string& up) { return within(up, real); })) {
          return Fail(Errorf("client folder: %q is a symbolic link to a folder that contains it", rel));
        }
        chain.push_back(real);
        if (auto r = walk(disk, rel, chain); !r) return r;
        chain.pop_back();
      } else {
        return Fail(Errorf("client folder: %q is neither a regular file nor a folder", rel));
      }
    }
    return {};
  }

  std::vector<ClientFile> take() && { return std::move(files_); }

 private:
  Result<void> add(const std::string& rel, const std::string& disk) {
    // The launcher reads "\" as a separator and refuses some names; publish only
    // paths it will install under exactly the same name.
    auto normal = manifest::NormalizePath(rel);
    if (!normal) return Fail(Errorf("client folder: %q cannot be published: %w", rel, normal.error()));
    if (*normal != rel) {
      return Fail(Errorf("client folder: %q cannot be published: the launcher would install it as %q", rel, *normal));
    }
    files_.push_back({rel, disk});
    return {};
  }

  std::string root_;
  std::vector<ClientFile> files_;
};

}  // namespace

Result<std::vector<ClientFile>> ListClientFiles(const std::string& root) {
  struct stat st;
  if (::stat(root.c_str(), &st) != 0) return Fail(ErrnoError("client folder " + root, errno));
  if (!S_ISDIR(st.st_mode)) return Fail(Errorf("client folder: %s is not a folder", root));
  auto real = realPath(root);
  if (!real) return Fail(real);
  Walker walker(*real);
  std::vector<std::string> chain{*real};
  if (auto r = walker.walk(root, "", chain); !r) return Fail(r);
  std::vector<ClientFile> files = std::move(walker).take();
  // Folder order is up to the file system; sorting by byte value makes the list repeatable, with
  // "System" before "data".
  std::ranges::sort(files, {}, &ClientFile::path);
  return files;
}

}  // namespace vxo::publish
