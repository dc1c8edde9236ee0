// Downloading: every file from its sources in order, in passes with growing pauses,
// each attempt into a temporary file beside the target that replaces the target only
// after its size and SHA-512 are right. A plain source's download is kept between
// attempts and runs under a name made from the file's published SHA-512, and the next
// attempt asks the server only for the rest.
#include "updater/download.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <thread>
#include <unordered_set>

#include "base/ascii.h"
#include "base/filepath.h"
#include "base/fmt.h"
#include "guard/guard.h"
#include "hashutil/hashutil.h"
#include "netclient/fetch.h"
#include "platform/temp_file.h"
#include "updater/chunked.h"
#include "updater/source_choice.h"
#include "updater/speed.h"
#include "updater/status_text.h"
#include "updater/decoder.h"
#include "updater/pipeline/commit.h"
#include "updater/pipeline/part_names.h"
#include "updater/pipeline/pipeline.h"
#include "updater/pipeline/temp_target.h"
#include "updater/workspace.h"

namespace vxo::updater {

namespace {

using namespace pipeline;

// A kept part not written for this long is given up.
constexpr auto kPartLifetime = std::chrono::hours(24 * 7);

bool hasPlainSource(const manifest::File& f) {
  return std::ranges::any_of(f.Sources, [](const manifest::Source& s) { return !IsCompressed(s); });
}

// What is at the kept part's name before it is used: not a file (never written through
// or into) goes (a folder only when empty), or this download takes a fresh temporary
// name and leaves it. Then the part an earlier attempt left is taken up: its bytes pass
// the digest first, and the transfer asks only for the rest. A part longer than the
// file starts over.
vxo::Result<void> takeUpKept(const RunContext& run, const platform::Folder& folder, const std::string& keptName,
                             const manifest::Source& source, const manifest::File& f, TempTarget& target,
                             Pipeline& pipe, netclient::Resume& resume) {
  auto there = folder.Kind(keptName);
  if (there && *there != platform::EntryKind::Missing && *there != platform::EntryKind::File) {
    const std::string rel = filepath::Join({folder.Path(), keptName});
    if (auto gone = RemovePart(folder, keptName); gone) {
      run.log.Warn("removed something that is not a file from the place of a partial download", "path", rel);
    } else {
      run.log.Warn("something that is not a file is in the place of a partial download; downloading under another name",
                   "path", rel, "error", gone.error());
      target.ForgetKept();
    }
    return {};
  }
  if (there && *there == platform::EntryKind::Missing) return {};  // made when the answer starts arriving
  // A failed look fails in the open.
  if (auto opened = target.Open(); !opened) return opened;
  auto held = target.Size();
  if (!held) return Fail(held);
  if (*held > f.Size) {
    run.log.Warn("a kept partial download is longer than the file; starting it over", "path", f.Path, "bytes", *held,
                 "size", f.Size);
    return target.Truncate(0);
  }
  if (*held == 0) return {};
  if (auto r = pipe.TakeUp(*held); !r) return r;
  resume.from = *held;
  resume.validator = ValidatorFor(target.Note(), source.URL);
  return {};
}

// One attempt from one source into the target's folder. Errors name no file, but for
// a folder in the target's place.
vxo::Result<int64_t> attempt(const RunContext& run, const Context& ctx, Workspace& ws, const platform::Folder& folder,
                             const manifest::Source& source, PhaseMeter& meter, const manifest::File& f) {
  TempTarget target(ws, folder, filepath::Base(f.Path));
  const std::string keptName = KeptPartName(f);
  // Only a plain source's bytes are the file's, and so can be continued.
  if (!IsCompressed(source)) target.UseKept(keptName);
  auto pipe = Pipeline::Create({.ctx = ctx,
                                .limit = run.options.Limit.get(),
                                .meter = meter,
                                .source = source,
                                .file = f,
                                .target = target});
  if (!pipe) return Fail(pipe);
  Pipeline& p = **pipe;

  netclient::Resume resume{.total = f.Size};
  if (target.Kept()) {
    if (auto r = takeUpKept(run, folder, keptName, source, f, target, p, resume); !r) return Fail(r);
  }
  int64_t continuedFrom = p.Written();  // the kept bytes the file was finished from
  auto onStart = [&](netclient::Body body, const std::string& validator) -> vxo::Result<void> {
    continuedFrom = body == netclient::Body::Rest ? p.Written() : 0;
    if (body == netclient::Body::Rest) {
      run.log.Info("continuing a partial download", "path", f.Path, "from", p.Written(), "size", f.Size);
    } else if (target.Kept() && p.Written() > 0) {
      run.log.Info("the server sent the whole file instead of the rest; starting it over", "path", f.Path, "had",
                   p.Written());
      if (auto r = p.StartOver(); !r) return r;
    }
    if (target.Kept()) target.SetNote(PartNote(source.URL, validator));
    return {};
  };
  auto sink = [&](std::string_view chunk) { return p.Write(chunk); };

  vxo::Result<void> got;
  if (target.Kept() && p.Written() == f.Size && f.Size > 0 && f.MatchesHash(p.Sum())) {
    // A complete part left by an attempt that stopped before its move: no transfer.
    run.log.Info("a kept partial download is already complete", "path", f.Path);
  } else {
    if (target.Kept() && p.Written() == f.Size && p.Written() > 0) {
      run.log.Warn("a kept partial download has the file's size but other bytes; starting it over", "path", f.Path);
      if (auto r = p.StartOver(); !r) return Fail(r);
      resume = {.total = f.Size};
    }
    got = netclient::DownloadFrom(run.client, ctx, source.URL, resume, onStart, sink);
    if (!got && resume.from > 0 && Is(got.error(), netclient::kRangeUnusable)) {
      run.log.Warn("the kept partial download cannot be continued from this server; starting it over", "path",
                   f.Path, "error", got.error());
      if (auto r = p.StartOver(); !r) return Fail(r);
      resume = {.total = f.Size};
      got = netclient::DownloadFrom(run.client, ctx, source.URL, resume, onStart, sink);
    }
  }
  if (got) got = p.Finish();
  if (!got) {
    // Bytes that cannot be right are not kept for the next attempt, nor is an empty part.
    if (target.Kept() && target.IsOpen() && (p.Written() == 0 || As<CorruptData>(got.error()))) target.Remove();
    return Fail(got);
  }
  auto waited = CheckAndCommit(target, f, p.Written(), p.Sum(), run.flusher, run.timing.replaceWaits);
  if (!waited) return Fail(waited);
  p.Keep();
  ws.Changed(folder.Path());
  // The file is whole: a part kept by an earlier attempt at another source is not needed.
  target.RemoveKeptLeftover(keptName);
  if (waited->count() > 0) {
    run.log.Info("another program was holding this file open; the install waited for it", "path", f.Path, "waited",
                 *waited);
  }
  run.log.Info("downloaded a file", "path", f.Path, "bytes", p.Written(), "compressed", IsCompressed(source),
               "continuedFrom", continuedFrom);
  return p.Written();
}

// One attempt, its errors naming the file: "<path>: <cause>".
vxo::Result<int64_t> downloadOne(const RunContext& run, const Context& ctx, Workspace& ws,
                                 const manifest::Source& source, PhaseMeter& meter, const manifest::File& f) {
  auto folder = ws.MakeFolder(filepath::Dir(f.Path));
  if (!folder) return Fail(folder);
  auto bytes = attempt(run, ctx, ws, *folder, source, meter, f);
  if (!bytes && !As<PathConflict>(bytes.error())) return Fail(Errorf("%s: %w", f.Path, bytes.error()));
  return bytes;
}

// Partial downloads at the start of the phase, in the folders of the target version: a
// kept part this download can continue stays unless it is older than a week; the
// other parts, and what an attempt of an earlier run left under a temporary name of a
// file there, go.
void sweepParts(const RunContext& run, Workspace& ws, const std::vector<manifest::File>& files) {
  std::unordered_set<std::string> wanted;
  for (const manifest::File& f : files) {
    std::string kept = KeptPartName(f);
    if (!kept.empty() && hasPlainSource(f)) wanted.insert(filepath::Join({filepath::Dir(f.Path), kept}));
  }
  std::map<std::string, std::unordered_set<std::string>> stems;  // folder -> its files' temporary stems
  for (std::string_view path : ws.published) stems[filepath::Dir(path)].insert(TempStem(filepath::Base(path)));
  const auto oldest = std::chrono::system_clock::now() - kPartLifetime;
  int keptParts = 0, removed = 0;
  for (const auto& [dir, folderStems] : stems) {
    auto folder = ws.tree.OpenFolder(dir, false);
    if (!folder) continue;
    auto names = folder->Names();
    if (!names) continue;
    for (const std::string& n : *names) {
      std::string_view stem, tag;
      if (!SplitPartName(n, stem, tag)) continue;
      const bool resumable = IsKeptPart(n);
      if (!resumable && !(folderStems.contains(std::string(stem)) && IsTempOf(n, stem))) continue;
      // A published file named like a part, or a live download's file, stays.
      const std::string rel = filepath::Join({folder->Path(), n});
      if (ws.published.contains(rel) || ws.InUse(rel)) continue;
      const char* reason = "left by an interrupted attempt";
      auto kind = folder->Kind(n);
      if (kind && *kind != platform::EntryKind::File) {
        reason = "not a file";  // never continued: a folder, a link, a FIFO
      } else if (resumable && wanted.contains(rel)) {
        auto written = folder->ModifiedAt(n);
        if (written && *written >= oldest) {
          run.log.Info("keeping a partial download to continue it", "path", rel);
          ++keptParts;
          continue;
        }
        reason = "older than a week";
      } else if (resumable) {
        reason = "not needed by this update";
      }
      if (auto gone = RemovePart(*folder, n); !gone) {
        run.log.Warn("could not remove a partial download", "path", rel, "error", gone.error());
        continue;
      }
      run.log.Info("removed a partial download", "path", rel, "reason", reason);
      ++removed;
    }
  }
  if (keptParts + removed > 0) run.log.Info("partial downloads", "kept", keptParts, "removed", removed);
}

vxo::Result<int64_t> downloadWithRetry(const RunContext& run, const Context& ctx, Workspace& ws, PhaseMeter& meter,
                                       std::atomic<int>& retrying, const manifest::File& f) {
  if (f.Sources.empty()) return Fail(Errorf("%s: %w", f.Path, kNoSource));
  // First by the chunks the local copy lacks, where the file has an index and that pays;
  // any failure there leaves the whole download below to do the work.
  if (auto chunked = downloadChunked(run, ctx, ws, meter, f); chunked && *chunked) {
    return **chunked;
  } else if (!chunked) {
    if (auto err = ctx.Err()) return Fail(*err);
    run.log.Warn("a chunked download failed; downloading the file whole", "path", f.Path, "error", chunked.error());
  }
  const int passes = run.options.MaxRetries;
  std::optional<Error> last;
  for (int pass = 1; pass <= passes; ++pass) {
    std::optional<std::chrono::milliseconds> asked;  // the longest wait a busy source asked for in this pass
    for (const manifest::Source* s : SourcesInOrder(f, run.options.PreferredCompression)) {
      const manifest::Source& source = *s;
      auto bytes = downloadOne(run, ctx, ws, source, meter, f);
      if (bytes) return bytes;
      if (auto err = ctx.Err()) return Fail(*err);
      Reason reason = Classify(bytes.error());
      run.log.Warn("a download failed", "path", f.Path, "source", source.URL, "attempt", pass, "of", passes, "reason",
                Text(reason), "error", bytes.error());
      if (isPermanent(bytes.error())) {
        run.log.Warn("this failure will not be retried; another attempt cannot change the outcome", "path", f.Path,
                  "reason", Text(reason));
        return Fail(Errorf("downloading %s: %w", f.Path, bytes.error()));
      }
      last = bytes.error();
      if (auto busy = netclient::RetryAfterOf(bytes.error()); busy && (!asked || *busy > *asked)) asked = busy;
    }
    if (pass == passes) break;
    // Spread at random so that launchers started together do not come back in step; a
    // busy server's Retry-After stands when longer.
    auto pause =
        run.client.RetryWait(asked, std::min(run.timing.passPauseStep * (pass - 1), run.timing.passPauseCap));
    if (pause.count() > 0) {
      retrying.fetch_add(1);
      auto cancelled = run.client.WaitToRetry(ctx, pause);
      retrying.fetch_sub(1);
      if (cancelled) return Fail(*cancelled);
    }
  }
  return Fail(Errorf("downloading %s failed after %d attempts: %w", f.Path, passes, *last));
}

}  // namespace

vxo::Result<void> ensureFreeSpace(const RunContext& run, const std::vector<manifest::File>& files) {
  const Options& o = run.options;
  int64_t required = 0, largest = 0;
  for (const auto& f : files) {
    required += f.Size;
    largest = std::max(largest, f.Size);
  }
  auto available = run.freeSpace(o.Root);
  if (!available) {
    run.log.Warn("could not determine the free space; continuing anyway", "root", o.Root, "error", available.error());
    return {};
  }
  int64_t headroom = largest * std::max(o.DownloadParallelism, 1);
  run.log.Info("checked free space", "required", hashutil::FormatBytes(required), "headroom",
            hashutil::FormatBytes(headroom), "available", hashutil::FormatBytes(static_cast<int64_t>(*available)));
  if (static_cast<int64_t>(*available) < required + headroom) {
    return Fail(
        Error::WithPayload(run.t("result.noSpace", hashutil::FormatBytes(required)), InsufficientSpace{required}));
  }
  return {};
}

StatusLine downloadStatus(const RunContext& run, int64_t done, int64_t total, int retrying, const std::string& figures) {
  return ComposeStatus(run.t("download.progress", done, total), figures,
                       retrying > 0 ? run.t("download.retrying", retrying) : std::string());
}

vxo::Result<void> downloadFiles(const RunContext& run, const Context& ctx, Workspace& ws,
                                const std::vector<manifest::File>& files, Downloaded& out) {
  const int64_t n = static_cast<int64_t>(files.size());
  sweepParts(run, ws, files);
  std::atomic<int> retrying{0};
  std::atomic<int64_t> bytes{0};
  int64_t totalBytes = 0;
  for (const manifest::File& f : files) totalBytes += f.Size;
  // The bar follows the installed bytes; the rate shown is the network's (compressed
  // bytes as they arrive), the time left comes from the installed bytes' pace.
  PhaseMeter meter(run, ctx,
                   {.phase = Amounts::Phase::Download,
                    .totalFiles = n,
                    .totalBytes = totalBytes,
                    .status = [&](int64_t done, const std::string& figures) {
                      return downloadStatus(run, done, n, retrying.load(), figures);
                    },
                    .showRate = true,
                    .tickerSite = "download speed ticker"});
  meter.Start();
  auto pool = forEachFile(run, ctx, run.options.DownloadParallelism, files.size(), [&](const Context& c, size_t i) -> vxo::Result<void> {
    auto written = downloadWithRetry(run, c, ws, meter, retrying, files[i]);
    if (!written) return Fail(written);
    bytes.fetch_add(*written);
    meter.FileDone();
    return {};
  });
  meter.Stop();
  out.files = static_cast<int>(meter.Files());
  out.bytes = bytes.load();
  if (!pool) return Fail(pool);
  const double seconds = std::chrono::duration<double>(meter.Elapsed()).count();
  run.log.Info("download phase complete", "files", out.files, "bytes", out.bytes, "received", meter.ReceivedBytes(),
               "speed", hashutil::FormatSpeed(seconds > 0 ? static_cast<double>(meter.ReceivedBytes()) / seconds : 0),
               "elapsed", logging::Elapsed(meter.Elapsed()));
  run.reporter.Status(run.t("download.succeeded"));
  return {};
}

}  // namespace vxo::updater
