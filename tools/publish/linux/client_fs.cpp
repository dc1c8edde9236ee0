/*
 * Reads folders, file types, resolved paths and the command line for the publishing tool through
 * POSIX calls. A call that fails comes back as an Error built from errno at once, before another
 * call can change it. Folder handles and buffers from realpath are held by unique_ptr, so each
 * return path releases them.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "client_fs.h"

namespace vxo::publish {
namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

Result<std::vector<std::string>> FolderNames(const std::string& dir) {
  std::unique_ptr<DIR, DirCloser> d(::opendir(dir.c_str()));
  if (!d) return Fail(ErrnoError("read folder " + dir, errno));
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure; errno, cleared here, tells the two apart
  // after the loop.
  errno = 0;
  while (dirent* e = ::readdir(d.get())) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  if (errno != 0) return Fail(ErrnoError("read folder " + dir, errno));
  return names;
}

Result<EntryType> TypeAt(const std::string& path, bool follow, const std::string& what) {
  struct stat st;
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
    return Fail(ErrnoError(what, errno));
  }
  // Seen only when follow is false, since stat describes the target instead.
  if (S_ISLNK(st.st_mode)) return EntryType::Link;
  if (S_ISREG(st.st_mode)) return EntryType::File;
  if (S_ISDIR(st.st_mode)) return EntryType::Folder;
  return EntryType::Other;
}

Result<std::string> RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return Fail(ErrnoError("resolve " + path, errno));
  return std::string(resolved.get());
}

Error SystemFailure(const std::string& what, const Error& err) { return ErrnoError(what, ErrnoOf(err)); }

}  // namespace vxo::publish
