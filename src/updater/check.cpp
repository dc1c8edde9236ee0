// Checking the local copies on a pool of workers.
#include "updater/check.h"

#include <mutex>

#include "base/filepath.h"
#include "base/fmt.h"
#include "hashutil/hashutil.h"
#include "updater/speed.h"
#include "updater/status_text.h"
#include "updater/workspace.h"

namespace vxo::updater {

// Decides which files need downloading by holding each local copy against its manifest entry.
// checkFiles spreads the list over a pool, and each worker asks fileNeedsDownload about one file,
// which goes from cheap tests to the dear one: open, kind, size, then hash. A copy that can't be
// inspected or hashed answers true and is fetched again, while path conflicts and cancellation
// come back as errors. The workers share the progress meter and the result list.
vxo::Result<bool> fileNeedsDownload(const RunContext& run, const Context& ctx, Workspace& ws, const manifest::File& f,
                                    const hashutil::Progress& progress) {
  auto fd = ws.tree.OpenRead(f.Path);
  if (!fd) {
    const Error& err = fd.error();
    if (const auto* link = As<platform::LinkOutside>(err)) {
      // The file itself is such a link: the download replaces the link, not its target.
      if (link->link == f.Path) return true;
      return Fail(err);
    }
    if (As<platform::NotAFolder>(err)) return Fail(err);
    if (IsFsError(err, FsError::NotFound)) return true;
    run.log.Warn("could not inspect a file; it will be downloaded again", "path", f.Path, "error", err);
    return true;
  }
  const std::string shown = filepath::Join({ws.tree.Root(), f.Path});
  // Looks at the open descriptor rather than the path, so kind, size and hash all describe the
  // same file even if the path is replaced meanwhile.
  auto info = platform::Inspect(fd->get(), shown);
  if (!info) {
    run.log.Warn("could not inspect a file; it will be downloaded again", "path", f.Path, "error", info.error());
    return true;
  }
  if (info->kind == platform::EntryKind::Folder) return Fail(pathConflictError(f.Path));
  // A FIFO, a device or a socket is never read: the download replaces it.
  if (info->kind != platform::EntryKind::File) return true;
  if (info->size != static_cast<uint64_t>(f.Size)) return true;
  auto digest = hashutil::Descriptor(ctx, fd->get(), shown, progress, static_cast<int64_t>(info->size));
  if (!digest) {
    // Cancellation also makes hashing fail; without this test a stopped run would report an intact
    // file as needing download.
    if (auto err = ctx.Err()) return Fail(*err);
    run.log.Warn("could not hash a file; it will be downloaded again", "path", f.Path, "error", digest.error());
    return true;
  }
  return !f.MatchesHash(*digest);
}

vxo::Result<std::vector<manifest::File>> checkFiles(const RunContext& run, const Context& ctx, Workspace& ws,
                                                    const std::vector<manifest::File>& files) {
  std::vector<manifest::File> need;
  const size_t n = files.size();
  if (n == 0) return need;
  int64_t totalBytes = 0;
  for (const manifest::File& f : files) totalBytes += f.Size;
  // The bar follows the bytes checked; a file that is not read (missing, another size)
  // counts as checked at once.
  PhaseMeter meter(run, ctx,
                   {.phase = Amounts::Phase::Check,
                    .totalFiles = static_cast<int64_t>(n),
                    .totalBytes = totalBytes,
                    .status = [&](int64_t done, const std::string& figures) {
                      return ComposeStatus(run.t("check.progress", done, n), figures, "");
                    },
                    .tickerSite = "check status ticker"});
  meter.Start();
  std::mutex mu;
  auto pool = forEachFile(run, ctx, run.options.HashParallelism, n, [&](const Context& c, size_t i) -> vxo::Result<void> {
    int64_t hashed = 0;
    auto needs = fileNeedsDownload(run, c, ws, files[i], [&](size_t chunk, bool) {
      hashed += static_cast<int64_t>(chunk);
      meter.Work(static_cast<int64_t>(chunk));
    });
    if (!needs) return Fail(needs);
    // Counts what hashing did not, so each file adds exactly its listed size: of 100 bytes, 100
    // when nothing was read, 70 when hashing broke off after 30, 0 when all were hashed.
    meter.Count(files[i].Size - hashed);
    if (*needs) {
      // Workers append to the one list at the same time; the byte count above is local to each
      // call and needs no lock.
      std::lock_guard lock(mu);
      need.push_back(files[i]);
    }
    meter.FileDone();
    return {};
  });
  // Comes before the error return, so a failed check stops the meter too.
  meter.Stop();
  if (!pool) return Fail(pool);
  run.log.Info("file check complete", "checked", n, "needDownload", need.size());
  run.reporter.Status(run.t("check.succeeded"));
  return need;
}

}  // namespace vxo::updater
