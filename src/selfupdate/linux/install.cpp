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
#include <memory>

#include "base/filepath.h"
#include "base/fmt.h"
#include "hashutil/hashutil.h"
#include "netclient/fetch.h"
#include "platform/files.h"
#include "selfupdate/executable.h"
#include "selfupdate/linux/swap_faults.h"
#include "selfupdate/selfupdate.h"
#include "updater/reason.h"
#include "updater/xz.h"

namespace vxo::selfupdate {

namespace {

std::atomic<int> linkFault{0}, installFault{0};

// The new build's file: created executable (0755), written as the download arrives,
// flushed to the disk when closed.
class ExecutableWriter {
 public:
  explicit ExecutableWriter(std::string path) : path_(std::move(path)) {}

  vxo::Result<void> Create() {
    fd_ = platform::OwnedFd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755));
    if (fd_.get() < 0 || ::fchmod(fd_.get(), 0755) != 0) {
      return Fail(Errorf("selfupdate: creating %s: %w", path_, ErrnoError("open", errno)));
    }
    return {};
  }
  vxo::Result<void> Write(std::string_view bytes) {
    if (auto r = platform::WriteAll(fd_.get(), bytes); !r) {
      writeError_ = Errorf("selfupdate: writing %s: %w", path_, r.error());
      return Fail(*writeError_);
    }
    return {};
  }
  vxo::Result<void> Close() {
    if (::fsync(fd_.get()) != 0) {
      return Fail(Errorf("selfupdate: closing %s: %w", path_, ErrnoError("fsync", errno)));
    }
    if (auto r = fd_.Close(); !r) return Fail(Errorf("selfupdate: closing %s: %w", path_, r.error()));
    return {};
  }
  // The write error that ended a download, which is reported before anything else.
  const std::optional<Error>& WriteError() const { return writeError_; }

 private:
  std::string path_;
  platform::OwnedFd fd_;
  std::optional<Error> writeError_;
};

// Downloads the target's first source into `fresh` and checks it; on failure `fresh` is
// gone.
vxo::Result<void> download(const Context& ctx, netclient::Client& client, const std::string& fresh,
                           const Target& target) {
  const manifest::Source& source = target.File.Sources.front();
  ExecutableWriter out(fresh);
  if (auto r = out.Create(); !r) return r;
  hashutil::Hasher hash;
  int64_t written = 0;
  std::string header;  // the build's first bytes, for CheckRunnable
  std::optional<Error> tooLong;
  auto write = [&](std::string_view bytes) -> vxo::Result<void> {
    const int64_t total = written + static_cast<int64_t>(bytes.size());
    if (total > target.File.Size) {  // more than published can never become the build
      tooLong = Error::WithPayload(Sprintf("selfupdate: downloaded %d bytes, expected %d", total, target.File.Size),
                                   updater::CorruptData{.kind = updater::CorruptData::Kind::Oversize});
      return Fail(*tooLong);
    }
    if (header.size() < kHeaderBytes) header.append(bytes.substr(0, kHeaderBytes - header.size()));
    hash.Write(bytes);
    written = total;
    return out.Write(bytes);
  };
  std::unique_ptr<updater::XZDecoder> xz;
  if (source.IsXZ()) {
    auto decoder = updater::XZDecoder::Create(write);
    if (!decoder) return Fail(Errorf("selfupdate: opening the compressed stream: %w", decoder.error()));
    xz = std::move(*decoder);
  }
  const netclient::BodySink sink = xz ? netclient::BodySink([&](std::string_view c) { return xz->Write(c); })
                                      : netclient::BodySink(write);
  auto got = netclient::Download(client, ctx, source.URL, sink, target.File.MaxTransferred(source));
  if (got && xz) got = xz->Finish();
  if (out.WriteError()) return Fail(*out.WriteError());
  if (tooLong) return Fail(*tooLong);
  if (!got) return Fail(Errorf("selfupdate: downloading: %w", got.error()));
  if (auto r = out.Close(); !r) return r;

  if (written != target.File.Size) {
    return Fail(Error::WithPayload(Sprintf("selfupdate: downloaded %d bytes, expected %d", written, target.File.Size),
                                   updater::CorruptData{.kind = updater::CorruptData::Kind::SizeMismatch}));
  }
  if (!target.File.MatchesHash(hash.Sum())) {
    return Fail(Error::WithPayload("selfupdate: the downloaded executable failed its hash check",
                                   updater::CorruptData{.kind = updater::CorruptData::Kind::HashMismatch}));
  }
  // Signed and intact, but a build that cannot start must not take the launcher's place.
  if (auto runnable = CheckRunnable(header); !runnable) {
    return Fail(Errorf("selfupdate: the downloaded build cannot run on this machine: %w", runnable.error()));
  }
  return {};
}

// The folder's entries reach the disk: a renamed build survives a power cut.
void syncFolder(const std::string& path) {
  platform::OwnedFd dir(::open(filepath::Dir(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) (void)::fsync(dir.get());
}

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

vxo::Result<std::string> Install(const Context& ctx, netclient::Client& client, const std::string& exePath,
                                 const Target& target) {
  if (target.File.Sources.empty()) return Fail(Error("selfupdate: the target file has no download source"));
  const std::string fresh = exePath + ".new", old = exePath + ".old";
  if (auto r = download(ctx, client, fresh, target); !r) {
    (void)platform::Remove(fresh);
    return Fail(r);
  }
  (void)platform::Remove(old);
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
  } else {
    const Error linkError = ErrnoError("link", err);
    if (!noHardLinks(err, exePath)) return aside(linkError);
    client.Log().Info("the file system cannot give the running build a second name; renaming it aside instead",
                      "path", exePath, "error", linkError);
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
  }
  syncFolder(exePath);
  return old;
}

vxo::Result<void> Restore(const std::string& exePath, const std::string& oldPath) {
  // One rename: the path holds the new build or the old one, never nothing.
  if (auto back = platform::Rename(oldPath, exePath); !back) return back;
  syncFolder(exePath);
  return {};
}

namespace testing {

void FailSwap(int linkErrno, int installErrno) {
  linkFault = linkErrno;
  installFault = installErrno;
}

}  // namespace testing

}  // namespace vxo::selfupdate
