// Putting a downloaded build in place of the running executable. A running file may be
// renamed and replaced here, so the swap is one rename of the checked ".new" file over
// the executable; the running build keeps a second name (".old", a hard link) for the new
// process to delete. A process killed at any moment leaves a complete build at the path.
// Where the file system has no hard links (vfat, exFAT, some network mounts) the running
// build is renamed to ".old" first, and for a moment the path holds nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "base/filepath.h"
#include "base/fmt.h"
#include "netclient/netclient.h"
#include "selfupdate/install_steps.h"
#include "selfupdate/swap_faults.h"

namespace vxo::selfupdate {

namespace {

std::atomic<int> linkFault{0}, installFault{0};

// 0, or the errno of a failed hard link `to` of `from`.
int hardLink(const std::string& from, const std::string& to) {
  if (const int fault = linkFault.load()) return fault;
  return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The new build onto the executable's path, replacing what is there.
vxo::Result<void> putInPlace(const std::string& fresh, const std::string& exePath) {
  if (const int fault = installFault.load()) return Fail(ErrnoError("rename", fault));
  return platform::Rename(fresh, exePath);
}

// A link that failed because the file system keeps no second names, not because of the
// file: then renaming the file aside may still work.
bool noHardLinks(int err, const std::string& exePath) {
  if (err != EPERM && err != EXDEV && err != ENOTSUP && err != EOPNOTSUPP && err != EMLINK && err != ENOSYS) {
    return false;
  }
  struct stat st {};
  return ::lstat(exePath.c_str(), &st) == 0 && S_ISREG(st.st_mode);  // a folder cannot be linked anywhere
}

}  // namespace

// Created 0755 (whatever the umask takes), emptied when it is there.
vxo::Result<platform::OwnedFd> CreateBuildFile(const std::string& path) {
  platform::OwnedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755));
  if (fd.get() < 0 || ::fchmod(static_cast<int>(fd.get()), 0755) != 0) return Fail(ErrnoError("open", errno));
  return fd;
}

vxo::Result<void> FlushBuildFile(platform::NativeHandle fd) {
  if (::fsync(static_cast<int>(fd)) != 0) return Fail(ErrnoError("fsync", errno));
  return {};
}

void SyncFolder(const std::string& path) {
  platform::OwnedFd dir(::open(filepath::Dir(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) (void)::fsync(static_cast<int>(dir.get()));
}

vxo::Result<void> Swap(netclient::Client& client, const std::string& exePath, const std::string& fresh,
                       const std::string& old) {
  auto aside = [&](const Error& cause) {
    (void)platform::Remove(fresh);
    return Fail(Errorf("selfupdate: could not move the running executable aside: %w", cause));
  };
  // The running build keeps a second name; the executable's path itself never changes
  // until the rename below replaces it whole.
  if (const int err = hardLink(exePath, old); err == 0) {
    if (auto moved = putInPlace(fresh, exePath); !moved) {
      // The executable was never touched: only the second name goes. The new file stays;
      // the next attempt truncates it.
      (void)platform::Remove(old);
      return Fail(Errorf("selfupdate: could not install the downloaded executable: %w", moved.error()));
    }
    client.Log().Info("swapped in the new launcher build", "path", exePath, "swap", "hard link");
    return {};
  } else {
    const Error linkError = ErrnoError("link", err);
    if (!noHardLinks(err, exePath)) return aside(linkError);
    client.Log().Info("the file system cannot give the running build a second name; renaming it aside instead",
                      "path", exePath, "error", linkError);
  }
  if (auto moved = platform::Rename(exePath, old); !moved) return aside(moved.error());
  if (auto moved = putInPlace(fresh, exePath); !moved) {
    // Nothing is at the path now: the running build goes back. The new file stays.
    if (auto back = platform::Rename(old, exePath); !back) {
      return Fail(Errorf("selfupdate: could not install the update, AND could not restore the original executable "
                         "(at %s): %w",
                         old, back.error()));
    }
    return Fail(Errorf("selfupdate: could not install the downloaded executable: %w", moved.error()));
  }
  client.Log().Info("swapped in the new launcher build", "path", exePath, "swap", "rename");
  return {};
}

namespace testing {

void FailSwap(int linkErrno, int installErrno) {
  linkFault = linkErrno;
  installFault = installErrno;
}

}  // namespace testing

}  // namespace vxo::selfupdate
