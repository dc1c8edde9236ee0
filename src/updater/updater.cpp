#include "updater/updater.h"


#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/files.h"
#include "platform/temp_file.h"
#include "sysinfo/sysinfo.h"
#include "updater/check.h"
#include "updater/delete.h"
#include "updater/download.h"
#include "updater/plan.h"
#include "updater/workspace.h"

namespace vxo::updater {

// Works on a copy, so the caller's options stay as given. Zero and negative numbers count as
// unset: a HashParallelism of -3 becomes 4, while 1 is kept.
Options Options::WithDefaults() const {
  Options o = *this;
  if (o.DownloadParallelism < 1) o.DownloadParallelism = 6;
  if (o.HashParallelism < 1) o.HashParallelism = 4;
  if (o.MaxRetries < 1) o.MaxRetries = 10;
  if (o.JSONTimeout.count() < 1) o.JSONTimeout = std::chrono::seconds(60);
  if (o.Language.empty()) o.Language = "en";
  return o;
}

vxo::Result<void> Flusher::File(platform::TempFile& file) { return file.Sync(); }
vxo::Result<void> Flusher::Folder(const platform::Folder& folder) { return folder.Sync(); }

// The client is held by reference and the texts by pointer, so both must outlive the engine.
Engine::Engine(netclient::Client& client, logging::Logger log, const i18n::Bundle* texts)
    : freeSpace(sysinfo::FreeSpace), client_(client), log_(std::move(log)), texts_(texts) {}

namespace {

// Leaves version and counts as they stand. Lack of space shows the error's own message, where
// other failures get a general text.
void fail(const RunContext& run, RunResult& result, const Error& err) {
  result.Err = err;
  result.Reason = Classify(err);
  if (Is(err, kCancelled)) {
    result.Message = run.t("result.cancelled");
  } else if (As<InsufficientSpace>(err)) {
    result.Message = err.Message();
  } else {
    result.Message = run.t("result.failed");
  }
}

// The folder holding `path`, which the run made: its entry there is new.
void flushParentOf(const RunContext& run, const std::string& path) {
  auto parent = platform::Tree::Open(filepath::Dir(path));
  auto folder = parent ? parent->OpenFolder(".", false) : vxo::Result<platform::Folder>(Fail(parent));
  vxo::Result<void> flushed = folder ? run.flusher.Folder(*folder) : vxo::Result<void>(Fail(folder));
  if (!flushed) run.log.Warn("could not flush a folder to disk", "path", filepath::Dir(path), "error", flushed.error());
}

// The steps in order, each ending the run at its first failure.
void runSteps(const RunContext& run, const Context& ctx, RunResult& result) {
  const Options& o = run.options;
  Reporter& r = run.reporter;
  result.Version = o.CurrentVersion;
  auto p = plan(run, ctx);
  if (!p) return fail(run, result, p.error());
  // Moved, not copied: a large client's list is tens of megabytes.
  result.Published = std::move(p->published);
  if (p->alreadyCurrent) {
    result.Version = o.Target.Name;
    result.Message = run.t("result.upToDate", o.Target.Name);
    r.Progress(1);
    return;
  }
  // Every step below works beneath the client folder, which a fresh install creates
  // (with the folders above it that are missing: their parents' entries change).
  std::vector<std::string> madeAbove;
  for (std::string p = filepath::Clean(o.Root); !platform::Exists(p) && filepath::Dir(p) != p; p = filepath::Dir(p)) {
    madeAbove.push_back(p);
  }
  if (auto made = platform::MkdirAll(o.Root); !made) return fail(run, result, made.error());
  auto tree = platform::Tree::Open(o.Root);
  if (!tree) return fail(run, result, tree.error());
  Workspace ws(std::move(*tree), *result.Published);
  if (!p->toDelete.empty()) {
    auto deleted = deleteFiles(run, ctx, ws, p->toDelete);
    if (!deleted) return fail(run, result, deleted.error());
    result.Deleted = *deleted;
  }
  const std::vector<manifest::File>& toCheck = p->checkAll ? result.Published->Files : p->toCheck;
  result.Checked = static_cast<int>(toCheck.size());
  auto need = checkFiles(run, ctx, ws, toCheck);
  if (!need) return fail(run, result, need.error());
  if (!need->empty()) {
    if (auto space = ensureFreeSpace(run, *need); !space) return fail(run, result, space.error());
    Downloaded got;
    auto downloaded = downloadFiles(run, ctx, ws, *need, got);
    result.Downloaded = got.files;
    result.BytesDownloaded = got.bytes;
    if (!downloaded) return fail(run, result, downloaded.error());
  }
  // The caller records the new version next: what the run changed must be on disk
  // before that (each downloaded file was flushed before it took its name).
  ws.FlushChanged(run);
  for (const std::string& p : madeAbove) flushParentOf(run, p);
  r.Progress(1);
  result.Version = o.Target.Name;
  result.VersionChanged = o.Target.Name != o.CurrentVersion;
  const char* key = result.VersionChanged ? "result.versionUpdated" : !need->empty() ? "result.finished"
                                                                                      : "result.upToDate";
  result.Message = run.t(key, o.Target.Name);
}

}  // namespace

RunResult Engine::Run(const Context& ctx, Reporter* reporter, const Options& options) {
  NopReporter nop;
  Reporter& r = reporter ? *reporter : nop;
  Options o = options.WithDefaults();
  auto start = std::chrono::steady_clock::now();
  RunResult result;
  runSteps(RunContext{client_, log_, texts_, timing, freeSpace, *flusher, o, r}, ctx, result);
  result.Duration = std::chrono::steady_clock::now() - start;
  const std::string errorText = result.Err ? result.Err->Message() : std::string();
  log_.Info("update finished", "version", o.Target.Name, "fullCheck", o.FullCheck, "checked", result.Checked,
            "downloaded", result.Downloaded, "deleted", result.Deleted, "elapsed", logging::Elapsed(result.Duration),
            "reason", Text(result.Reason), "error", errorText);
  r.FinalStatus(result.Message);
  return result;
}

}  // namespace vxo::updater
