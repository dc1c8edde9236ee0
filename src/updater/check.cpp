// Checking the local copies on a pool of workers, and the pool itself.
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "base/filepath.h"
#include "base/fmt.h"
#include "guard/guard.h"
#include "guard/stack.h"
#include "hashutil/hashutil.h"
#include "updater/updater.h"
#include "updater/workspace.h"

namespace vxo::updater {

vxo::Result<void> Engine::forEach(const Context& ctx, int workers, size_t count,
                                  const std::function<vxo::Result<void>(const Context&, size_t)>& fn) {
  if (count == 0) return {};
  auto [pool, cancel] = Context::WithCancel(ctx);
  std::atomic<size_t> next{0};
  std::mutex mu;
  std::optional<Error> first;
  auto work = [&, pool = pool, cancel = cancel] {
    while (true) {
      if (pool.Done()) return;
      size_t i = next.fetch_add(1);  // handed to whichever worker is free, in order
      if (i >= count) return;
      vxo::Result<void> r;
      try {
        r = fn(pool, i);
      } catch (...) {
        std::string value = guard::CurrentExceptionText();
        guard::Record(log_, "update worker", value, guard::Symbolize(guard::ThrownFrames()));
        r = Fail(Errorf("internal error while processing file %d: %v", i, value));
      }
      if (!r) {
        {
          std::lock_guard lock(mu);
          if (!first) first = r.error();
        }
        cancel();
        return;
      }
    }
  };
  size_t n = std::min(static_cast<size_t>(std::max(workers, 1)), count);
  {
    std::vector<std::jthread> threads;
    threads.reserve(n);
    for (size_t k = 0; k < n; ++k) threads.emplace_back(work);
  }
  cancel();
  if (first) return Fail(*first);
  // Stopped by the caller with no item failing: the phase did not finish.
  if (auto err = ctx.Err()) return Fail(*err);
  return {};
}

vxo::Result<bool> Engine::fileNeedsDownload(const Context& ctx, Workspace& ws, const manifest::File& f,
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
    if (ErrnoOf(err) == ENOENT) return true;
    log_.Warn("could not inspect a file; it will be downloaded again", "path", f.Path, "error", err);
    return true;
  }
  struct stat st;
  if (::fstat(fd->get(), &st) != 0) {
    log_.Warn("could not inspect a file; it will be downloaded again", "path", f.Path, "error",
              ErrnoError("stat " + filepath::Join({ws.tree.Root(), f.Path}), errno));
    return true;
  }
  if (S_ISDIR(st.st_mode)) return Fail(pathConflictError(f.Path));
  // A FIFO, a device or a socket is never read: the download replaces it.
  if (!S_ISREG(st.st_mode)) return true;
  if (st.st_size != f.Size) return true;
  auto digest = hashutil::Descriptor(ctx, fd->get(), filepath::Join({ws.tree.Root(), f.Path}), progress);
  if (!digest) {
    if (auto err = ctx.Err()) return Fail(*err);
    log_.Warn("could not hash a file; it will be downloaded again", "path", f.Path, "error", digest.error());
    return true;
  }
  return !f.MatchesHash(*digest);
}

vxo::Result<std::vector<manifest::File>> Engine::checkFiles(const Context& ctx, Workspace& ws,
                                                            const std::vector<manifest::File>& files, Reporter& r,
                                                            const Options& o) {
  std::vector<manifest::File> need;
  const size_t n = files.size();
  if (n == 0) return need;
  r.Status(t(o, "check.progress", 0, n));
  r.Progress(0);
  std::mutex mu;
  std::atomic<size_t> done{0};
  std::atomic<int64_t> bytes{0};
  int64_t totalBytes = 0;
  for (const manifest::File& f : files) totalBytes += f.Size;
  auto report = [&] {
    r.Report({Amounts::Phase::Check, static_cast<int64_t>(done.load()), static_cast<int64_t>(n), bytes.load(),
              totalBytes});
  };
  report();
  auto pool = forEach(ctx, o.HashParallelism, n, [&](const Context& c, size_t i) -> vxo::Result<void> {
    int64_t hashed = 0;
    auto needs = fileNeedsDownload(c, ws, files[i], [&](size_t chunk, bool) {
      hashed += static_cast<int64_t>(chunk);
      bytes.fetch_add(static_cast<int64_t>(chunk));
      report();
    });
    if (!needs) return Fail(needs.error());
    bytes.fetch_add(files[i].Size - hashed);  // a file not read counts as handled too
    if (*needs) {
      std::lock_guard lock(mu);
      need.push_back(files[i]);
    }
    size_t d = done.fetch_add(1) + 1;
    report();
    r.Status(t(o, "check.progress", d, n));
    r.Progress(static_cast<double>(d) / static_cast<double>(n));
    return {};
  });
  if (!pool) return Fail(pool.error());
  log_.Info("file check complete", "checked", n, "needDownload", need.size());
  r.Status(t(o, "check.succeeded"));
  return need;
}

}  // namespace vxo::updater
