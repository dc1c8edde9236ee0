#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/instance.h"

namespace vxo::platform {
namespace {

// $XDG_RUNTIME_DIR, else /tmp/vxostrel-<uid> (0700, ours alone).
Result<std::string> runtimeDir() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && filepath::IsAbs(xdg)) return std::string(xdg);
  std::string dir = Sprintf("/tmp/vxostrel-%d", ::getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Fail(ErrnoError("mkdir " + dir, errno));
  // Another user could have made the folder first to steer our lock: use it only
  // when it is a real folder that belongs to us and nobody else may write.
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) return Fail(ErrnoError("stat " + dir, errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0022) != 0) {
    return Fail(Errorf("%s is not a private folder of this user", dir));
  }
  return dir;
}

}  // namespace

Result<std::string> lockFileFor(std::string_view mutexName) {
  auto dir = runtimeDir();
  if (!dir) return Fail(dir);
  std::string_view base = mutexName.substr(mutexName.rfind('\\') + 1);
  return filepath::Join({*dir, std::string(base) + ".lock"});
}

void Instance::Release() {
  if (fd_ != kNoHandle) {
    ::close(static_cast<int>(fd_));  // closing drops the flock
    fd_ = kNoHandle;
  }
}

Claim ClaimSingleInstance(std::string_view launchPath) {
  Claim claim;
  auto path = lockFileFor(mutexNameFor(launchPath));
  if (!path) {
    claim.error = path.error();
    return claim;
  }
  int fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    claim.error = ErrnoError("open " + *path, errno);
    return claim;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) {
      claim.proceed = false;
    } else {
      claim.error = ErrnoError("lock " + *path, err);
    }
    return claim;
  }
  claim.instance.emplace(fd);
  return claim;
}

}  // namespace vxo::platform
