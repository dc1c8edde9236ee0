#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop.h"

#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/files.h"

namespace vxo::platform {

namespace {

// Starts `argv` (its program found on PATH) without a shell. It gets the standard input,
// output and error (with `quiet`, output and error go to /dev/null) and no other
// descriptor of the launcher's: every other one is closed in the child before the
// program runs, whatever its close-on-exec flag and whichever task opened it meanwhile.
Result<pid_t> startFromPath(const std::vector<std::string>& argv, bool quiet) {
  std::vector<char*> cargv;
  for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int rc = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    if (quiet && rc == 0) rc = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  if (rc == 0) rc = ::posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Fail(ErrnoError("start " + argv[0], rc));
  return pid;
}

}  // namespace

Result<void> OpenWithDesktop(const std::string& target) {
  if (target.empty()) return Fail(Error("open: nothing to open"));
  // "--" would be taken as a file name by xdg-open; a leading "-" could be read as an
  // option, so such a text is passed as a path of the working folder.
  std::string arg = target.starts_with("-") ? "./" + target : target;
  auto pid = startFromPath({"xdg-open", arg}, false);
  if (!pid) return Fail(Errorf("open %q: %w", target, pid.error()));
  // Not waited for by the caller; a small task collects its exit so that no zombie stays.
  std::thread([pid = *pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

namespace {

// A path as a file URI: every byte but unreserved characters and "/" percent-encoded, so
// that the URI holds no quote that could end the D-Bus argument early.
std::string fileURI(const std::string& path) {
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += Sprintf("%%%02X", c);
    }
  }
  return out;
}

// Starts `argv` without a shell, its output discarded, and waits for it: its exit code.
Result<int> runQuietly(const std::vector<std::string>& argv) {
  auto pid = startFromPath(argv, true);
  if (!pid) return Fail(pid);
  int status = 0;
  while (::waitpid(*pid, &status, 0) < 0) {
    if (errno != EINTR) return Fail(ErrnoError("wait for " + argv[0], errno));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

Result<void> RevealInFileManager(const std::string& path) {
  auto shown = runQuietly({"gdbus", "call", "--session", "--timeout", "5", "--dest", "org.freedesktop.FileManager1",
                           "--object-path", "/org/freedesktop/FileManager1", "--method",
                           "org.freedesktop.FileManager1.ShowItems", "['" + fileURI(path) + "']", ""});
  if (shown && *shown == 0) return {};
  return OpenWithDesktop(filepath::Dir(path));
}

FileType FileTypeOf(NativeHandle fd) {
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
