#include "updater/updater.h"

#include <algorithm>

#include "base/fmt.h"
#include "hashutil/hashutil.h"
#include "platform/files.h"
#include "sysinfo/sysinfo.h"
#include "updater/workspace.h"

namespace vxo::updater {

Options Options::WithDefaults() const {
  Options o = *this;
  if (o.DownloadParallelism < 1) o.DownloadParallelism = 6;
  if (o.HashParallelism < 1) o.HashParallelism = 4;
  if (o.MaxRetries < 1) o.MaxRetries = 10;
  if (o.JSONTimeout.count() < 1) o.JSONTimeout = std::chrono::seconds(60);
  if (o.Language.empty()) o.Language = "en";
  return o;
}

Engine::Engine(netclient::Client& client, logging::Logger log, const i18n::Bundle* texts)
    : freeSpace(sysinfo::FreeSpace), client_(client), log_(std::move(log)), texts_(texts) {}

vxo::Result<void> Engine::ensureFreeSpace(const std::vector<manifest::File>& files, const Options& o) {
  int64_t required = 0, largest = 0;
  for (const auto& f : files) {
    required += f.Size;
    largest = std::max(largest, f.Size);
  }
  auto available = freeSpace(o.Root);
  if (!available) {
    log_.Warn("could not determine the free space; continuing anyway", "root", o.Root, "error", available.error());
    return {};
  }
  int64_t headroom = largest * std::max(o.DownloadParallelism, 1);
  log_.Info("checked free space", "required", hashutil::FormatBytes(required), "headroom",
            hashutil::FormatBytes(headroom), "available", hashutil::FormatBytes(static_cast<int64_t>(*available)));
  if (static_cast<int64_t>(*available) < required + headroom) {
    return Fail(Error::WithPayload(t(o, "result.noSpace", hashutil::FormatBytes(required)), InsufficientSpace{}));
  }
  return {};
}

void Engine::fail(Result& result, const Error& err, const Options& o) {
  result.Err = err;
  result.Reason = Classify(err);
  if (Is(err, kCancelled)) {
    result.Message = t(o, "result.cancelled");
  } else if (As<InsufficientSpace>(err)) {
    result.Message = err.Message();
  } else {
    result.Message = t(o, "result.failed");
  }
}

void Engine::run(const Context& ctx, Reporter& r, const Options& o, Result& result) {
  result.Version = o.CurrentVersion;
  auto p = plan(ctx, r, o);
  if (!p) return fail(result, p.error(), o);
  result.Published = p->published;
  if (p->alreadyCurrent) {
    result.Version = o.Target.Name;
    result.Message = t(o, "result.upToDate", o.Target.Name);
    r.Progress(1);
    return;
  }
  // Every step below works beneath the client folder, which a fresh install creates.
  if (auto made = platform::MkdirAll(o.Root); !made) return fail(result, made.error(), o);
  auto tree = platform::Tree::Open(o.Root);
  if (!tree) return fail(result, tree.error(), o);
  Workspace ws(std::move(*tree), p->published);
  if (!p->toDelete.empty()) {
    auto deleted = deleteFiles(ctx, ws, p->toDelete, r, o);
    if (!deleted) return fail(result, deleted.error(), o);
    result.Deleted = *deleted;
  }
  result.Checked = static_cast<int>(p->toCheck.size());
  auto need = checkFiles(ctx, ws, p->toCheck, r, o);
  if (!need) return fail(result, need.error(), o);
  if (!need->empty()) {
    if (auto space = ensureFreeSpace(*need, o); !space) return fail(result, space.error(), o);
    Downloaded got;
    auto downloaded = downloadFiles(ctx, ws, *need, r, o, got);
    result.Downloaded = got.files;
    result.BytesDownloaded = got.bytes;
    if (!downloaded) return fail(result, downloaded.error(), o);
  }
  // The caller records the new version next: the data must be on disk before that.
  if (auto synced = platform::SyncFileSystem(o.Root); !synced) {
    log_.Warn("could not flush the client folder to disk", "root", o.Root, "error", synced.error());
  }
  r.Progress(1);
  result.Version = o.Target.Name;
  result.VersionChanged = o.Target.Name != o.CurrentVersion;
  const char* key = result.VersionChanged ? "result.versionUpdated" : !need->empty() ? "result.finished"
                                                                                      : "result.upToDate";
  result.Message = t(o, key, o.Target.Name);
}

Result Engine::Run(const Context& ctx, Reporter* reporter, const Options& options) {
  NopReporter nop;
  Reporter& r = reporter ? *reporter : nop;
  Options o = options.WithDefaults();
  auto start = std::chrono::steady_clock::now();
  Result result;
  run(ctx, r, o, result);
  result.Duration = std::chrono::steady_clock::now() - start;
  const std::string errorText = result.Err ? result.Err->Message() : std::string();
  log_.Info("update finished", "version", o.Target.Name, "fullCheck", o.FullCheck, "checked", result.Checked,
            "downloaded", result.Downloaded, "deleted", result.Deleted, "elapsed", logging::Elapsed(result.Duration),
            "reason", Text(result.Reason), "error", errorText);
  r.Status(result.Message);
  return result;
}

}  // namespace vxo::updater
