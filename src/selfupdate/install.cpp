// Installing a published build in place of the running executable: the download and its
// checks, then the swap of each system (install_steps.h), and the way back.
#include <memory>

#include "base/fmt.h"
#include "hashutil/hashutil.h"
#include "netclient/fetch.h"
#include "netclient/netclient.h"
#include "platform/files.h"
#include "selfupdate/executable.h"
#include "selfupdate/install_steps.h"
#include "selfupdate/selfupdate.h"
#include "updater/reason.h"
#include "updater/decoder.h"
#include "updater/source_choice.h"

namespace vxo::selfupdate {

namespace {

// The new build's file: created executable, written as the download arrives, flushed to
// the disk when closed.
class ExecutableWriter {
 public:
  explicit ExecutableWriter(std::string path) : path_(std::move(path)) {}

  vxo::Result<void> Create() {
    auto fd = CreateBuildFile(path_);
    if (!fd) return Fail(Errorf("selfupdate: creating %s: %w", path_, fd.error()));
    fd_ = std::move(*fd);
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
    if (auto r = FlushBuildFile(fd_.get()); !r) return Fail(Errorf("selfupdate: closing %s: %w", path_, r.error()));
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

// Downloads the target's first source in the order of choice into `fresh` and checks it.
vxo::Result<void> download(const Context& ctx, netclient::Client& client, const std::string& fresh,
                           const Target& target, updater::Compression preferred) {
  const manifest::Source& source = *updater::SourcesInOrder(target.File, preferred).front();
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
  auto decoder = updater::OpenDecoder(source, write);
  if (!decoder) return Fail(Errorf("selfupdate: opening the compressed stream: %w", decoder.error()));
  const netclient::BodySink sink = [&](std::string_view c) { return (*decoder)->Write(c); };
  auto got = netclient::Download(client, ctx, source.URL, sink, target.File.MaxTransferred(source));
  if (got) got = (*decoder)->Finish();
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

}  // namespace

vxo::Result<std::string> Install(const Context& ctx, netclient::Client& client, const std::string& exePath,
                                 const Target& target, updater::Compression preferred) {
  if (target.File.Sources.empty()) return Fail(Error("selfupdate: the target file has no download source"));
  const std::string fresh = exePath + ".new", old = exePath + ".old";
  // An install cut short between its two renames left the build aside and nothing at the
  // path: it goes back first, so that the one build is never deleted as a leftover below.
  if (!platform::Exists(exePath) && platform::Exists(old)) {
    if (auto back = Restore(exePath, old); !back) {
      return Fail(Errorf("selfupdate: putting back the build left at %s: %w", old, back.error()));
    }
    client.Log().Warn("an earlier install was cut short; its previous build is back in place", "path", exePath);
  }
  if (auto r = download(ctx, client, fresh, target, preferred); !r) {
    (void)platform::Remove(fresh);
    return Fail(r);
  }
  (void)platform::Remove(old);
  if (auto swapped = Swap(client, exePath, fresh, old); !swapped) return Fail(swapped);
  SyncFolder(exePath);
  return old;
}

vxo::Result<void> Restore(const std::string& exePath, const std::string& oldPath) {
  // One rename: the path holds the new build or the old one, never nothing.
  if (auto back = platform::Rename(oldPath, exePath); !back) return back;
  SyncFolder(exePath);
  return {};
}

}  // namespace vxo::selfupdate
