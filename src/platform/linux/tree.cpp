// Resolution beneath the tree's folder by the kernel (openat2 with RESOLVE_BENEATH).
// The kernel refuses every absolute link and every ".." that climbs out; an absolute
// link whose target is inside the folder after all is then followed through its
// resolved path.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/tree.h"
#include "platform/linux/permissions.h"

namespace vxo::platform {
namespace {

// -1 with errno on failure; ENOSYS where the kernel has no openat2.
int openBeneath(int dirfd, const std::string& path, int flags) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (int tries = 0;; ++tries) {
    long fd = ::syscall(SYS_openat2, dirfd, path.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // EAGAIN: a rename elsewhere in the tree raced the lookup.
    if ((errno != EAGAIN && errno != EINTR) || tries > 16) return -1;
  }
}

// The path with every link resolved, or "" when it does not resolve.
std::string realPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

}  // namespace

Result<Tree> Tree::Open(const std::string& root) {
  int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(ErrnoError("open " + root, errno));
  OwnedFd owned(fd);
  std::string real = realPath(root);
  if (real.empty()) return Fail(ErrnoError("realpath " + root, errno));
  return Tree(std::move(owned), root, std::move(real));
}

// Opens `path` beneath the root. A refused link is looked at once more: when its target
// lies inside after all (an absolute link into the folder), the resolved path is opened.
Result<OwnedFd> Tree::resolve(std::string_view pathIn, int flags, std::vector<std::string>*) const {
  std::string path(pathIn.empty() ? "." : pathIn);
  int fd = openBeneath(fd_.get(), path, flags);
  if (fd >= 0) return OwnedFd(fd);
  int err = errno;
  if (err != EXDEV && err != ENOSYS) return Fail(ErrnoError("open " + filepath::Join({root_, path}), err));
  std::string real = realPath(filepath::Join({root_, path}));
  std::string rel;
  if (real == real_) {
    rel = ".";
  } else if (real.size() > real_.size() && real.starts_with(real_) && real[real_.size()] == '/') {
    rel = real.substr(real_.size() + 1);
  } else {
    return Fail(outside(path));
  }
  fd = err == ENOSYS ? ::openat(fd_.get(), rel.c_str(), flags | O_CLOEXEC) : openBeneath(fd_.get(), rel, flags);
  if (fd < 0) return Fail(ErrnoError("open " + filepath::Join({root_, path}), errno));
  return OwnedFd(fd);
}

// Folder by folder from the root, so that the link or file in the way is named and
// missing folders can be made.
Result<Folder> Tree::walk(std::string_view dir, bool create, std::vector<std::string>* made) const {
  std::string prefix;
  auto parent = resolve(".", O_PATH | O_DIRECTORY);
  if (!parent) return Fail(parent);
  OwnedFd current = std::move(*parent);
  for (size_t start = 0; start < dir.size();) {
    size_t end = std::min(dir.find('/', start), dir.size());
    std::string name(dir.substr(start, end - start));
    start = end + 1;
    if (name.empty() || name == ".") continue;
    prefix = prefix.empty() ? name : prefix + "/" + name;
    auto next = resolve(prefix, O_PATH | O_DIRECTORY);
    if (!next && create && ErrnoOf(next.error()) == ENOENT) {
      if (::mkdirat(current.get(), name.c_str(), 0755) == 0) {
        if (made) made->push_back(prefix);
      } else if (errno != EEXIST) {
        return Fail(ErrnoError("mkdir " + filepath::Join({root_, prefix}), errno));
      }
      next = resolve(prefix, O_PATH | O_DIRECTORY);
    }
    if (!next) {
      if (As<LinkOutside>(next.error())) return Fail(outside(prefix));
      if (ErrnoOf(next.error()) == ENOTDIR) {
        return Fail(Error::WithPayload(Sprintf("a file exists where the folder %s should be", prefix),
                                       NotAFolder{prefix}, next.error()));
      }
      return Fail(next);
    }
    current = std::move(*next);
  }
  std::string path = prefix.empty() ? "." : prefix;
  return Folder(std::move(current), path, filepath::Join({root_, path}));
}

Result<Folder> Tree::OpenFolder(std::string_view dir, bool create, std::vector<std::string>* made) const {
  // One lookup in the usual case; the walk only to name what is in the way.
  std::string path = filepath::Clean(dir);
  auto fd = resolve(path, O_PATH | O_DIRECTORY);
  if (fd) return Folder(std::move(*fd), path, filepath::Join({root_, path}));
  int err = ErrnoOf(fd.error());
  if (As<LinkOutside>(fd.error()) || err == ENOTDIR || (err == ENOENT && create)) return walk(path, create, made);
  return Fail(fd);
}

Result<OwnedFd> Tree::OpenRead(std::string_view path) const {
  auto fd = resolve(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd || !As<LinkOutside>(fd.error())) return fd;
  // Name the link: one of the folders, or the file itself.
  if (auto folder = OpenFolder(filepath::Dir(path), false); !folder) return Fail(folder);
  return Fail(outside(path));
}

Error Folder::fail(std::string_view op, std::string_view name, int errnum) const {
  return ErrnoError(Sprintf("%s %s", op, filepath::Join({shown_, name})), errnum);
}

Result<OwnedFd> Folder::CreateNew(std::string_view name, Permissions permissions) const {
  std::string n(name);
  int fd = ::openat(fd_.get(), n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FileMode(permissions));
  if (fd < 0) return Fail(fail("open", name, errno));
  return OwnedFd(fd);
}

Result<void> Folder::Rename(std::string_view from, std::string_view to) const {
  if (::renameat(fd_.get(), std::string(from).c_str(), fd_.get(), std::string(to).c_str()) != 0) {
    return Fail(fail("rename", from, errno));
  }
  return {};
}

Result<void> Folder::Remove(std::string_view name) const {
  if (::unlinkat(fd_.get(), std::string(name).c_str(), 0) != 0) return Fail(fail("remove", name, errno));
  return {};
}

Result<void> Folder::RemoveFolder(std::string_view name) const {
  if (::unlinkat(fd_.get(), std::string(name).c_str(), AT_REMOVEDIR) != 0) return Fail(fail("remove", name, errno));
  return {};
}

Result<EntryKind> Folder::Kind(std::string_view name) const {
  struct stat st;
  if (::fstatat(fd_.get(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return EntryKind::Missing;
    return Fail(fail("stat", name, errno));
  }
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
  if (S_ISLNK(st.st_mode)) return EntryKind::Link;
  return EntryKind::Other;
}

Result<std::chrono::system_clock::time_point> Folder::ModifiedAt(std::string_view name) const {
  struct stat st;
  if (::fstatat(fd_.get(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return Fail(fail("stat", name, errno));
  }
  using namespace std::chrono;
  return system_clock::time_point(duration_cast<system_clock::duration>(seconds(st.st_mtim.tv_sec) +
                                                                        nanoseconds(st.st_mtim.tv_nsec)));
}

Result<void> Folder::MakeWritable(std::string_view name) const {
  auto kind = Kind(name);
  if (!kind) return Fail(kind);
  if (*kind != EntryKind::File) return {};  // a link's target is not ours to change
  if (::fchmodat(fd_.get(), std::string(name).c_str(), 0644, 0) != 0) return Fail(fail("chmod", name, errno));
  return {};
}

Result<std::vector<std::string>> Folder::Names() const {
  int fd = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(fail("open", ".", errno));
  DIR* d = ::fdopendir(fd);
  if (!d) {
    int err = errno;
    ::close(fd);
    return Fail(fail("open", ".", err));
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(d);
  return names;
}

Result<void> Folder::Sync() const {
  // The held descriptor is a path handle, which fsync refuses: the folder opened to read.
  OwnedFd dir(::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 || ::fsync(static_cast<int>(dir.get())) != 0) return Fail(ErrnoError("sync " + shown_, errno));
  return {};
}

}  // namespace vxo::platform
