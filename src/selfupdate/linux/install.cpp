// Putting a downloaded build in place of the running executable. A running file may be
// renamed and replaced here, so the swap is one rename of the checked ".new" file over
// the executable; the running build keeps a second name (".old") for the new process
// to delete. A process killed at any moment leaves a complete build at the path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/ascii.h"
#include "base/filepath.h"
#include "base/fmt.h"
#include "hashutil/hashutil.h"
#include "netclient/fetch.h"
#include "platform/files.h"
#include "selfupdate/selfupdate.h"
#include "updater/xz.h"

namespace vxo::selfupdate {

namespace {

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
  auto write = [&](std::string_view bytes) -> vxo::Result<void> {
    hash.Write(bytes);
    written += static_cast<int64_t>(bytes.size());
    return out.Write(bytes);
  };
  std::unique_ptr<updater::XZDecoder> xz;
  if (ascii::EqualFold(source.Type, "xz")) {
    auto decoder = updater::XZDecoder::Create(write);
    if (!decoder) return Fail(Errorf("selfupdate: opening the compressed stream: %w", decoder.error()));
    xz = std::move(*decoder);
  }
  const netclient::BodySink sink = xz ? netclient::BodySink([&](std::string_view c) { return xz->Write(c); })
                                      : netclient::BodySink(write);
  auto got = netclient::Download(client, ctx, source.URL, sink, xz ? -1 : target.File.Size);
  if (got && xz) got = xz->Finish();
  if (out.WriteError()) return Fail(*out.WriteError());
  if (!got) return Fail(Errorf("selfupdate: downloading: %w", got.error()));
  if (auto r = out.Close(); !r) return r;

  if (written != target.File.Size) {
    return Fail(Errorf("selfupdate: downloaded %d bytes, expected %d", written, target.File.Size));
  }
  if (!target.File.MatchesHash(hash.Sum())) {
    return Fail(Error("selfupdate: the downloaded executable failed its hash check"));
  }
  return {};
}

// The folder's entries reach the disk: a renamed build survives a power cut.
void syncFolder(const std::string& path) {
  platform::OwnedFd dir(::open(filepath::Dir(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) (void)::fsync(dir.get());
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
  // The running build keeps a second name; the executable's path itself never changes
  // until the rename below replaces it whole.
  if (::link(exePath.c_str(), old.c_str()) != 0) {
    const int err = errno;
    (void)platform::Remove(fresh);
    return Fail(Errorf("selfupdate: could not move the running executable aside: %w", ErrnoError("link", err)));
  }
  if (auto moved = platform::Rename(fresh, exePath); !moved) {
    // The executable was never touched: only the second name goes. The new file stays;
    // the next attempt truncates it.
    (void)platform::Remove(old);
    return Fail(Errorf("selfupdate: could not install the downloaded executable: %w", moved.error()));
  }
  syncFolder(exePath);
  return old;
}

}  // namespace vxo::selfupdate
