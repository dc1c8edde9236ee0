#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/desktop.h"

#include "base/fmt.h"
#include "platform/files.h"

namespace vxo::platform {

Result<void> OpenWithDesktop(const std::string& target) {
  if (target.empty()) return Fail(Error("open: nothing to open"));
  // "--" would be taken as a file name by xdg-open; a leading "-" could be read as an
  // option, so such a text is passed as a path of the working folder.
  std::string arg = target.starts_with("-") ? "./" + target : target;
  char* argv[] = {const_cast<char*>("xdg-open"), arg.data(), nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
  if (rc != 0) return Fail(Errorf("open %q: %w", target, ErrnoError("start xdg-open", rc)));
  // Not waited for by the caller; a small task collects its exit so that no zombie stays.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

bool isRedirected(FileType type) { return type == FileType::Disk || type == FileType::Pipe; }

FileType FileTypeOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return FileType::Unknown;
  if (S_ISCHR(st.st_mode)) return FileType::Char;
  if (S_ISREG(st.st_mode)) return FileType::Disk;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FileType::Pipe;
  return FileType::Unknown;
}

bool AttachParentConsole() {
  FileType type = FileTypeOf(STDERR_FILENO);
  return type == FileType::Char || isRedirected(type);
}

}  // namespace vxo::platform
