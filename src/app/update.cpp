// The update flow in the window: the writability check, running the engine on a
// background task with its progress carried over, cancelling, finishing with messages
// and hints, the registry bookkeeping, the repair, and the clock warning.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <random>
#include <utility>

#include "app/controller.h"
#include "base/filepath.h"
#include "base/fmt.h"
#include "guard/guard.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "platform/temp_file.h"
#include "sysinfo/sysinfo.h"

namespace vxo::app {

namespace {

// The most of the bar a run that did not end well fills.
constexpr double kUnfinished = 0.99;

// Whether a new file can be written in `folder` (made first, with its parents).
Result<void> checkWritable(const std::string& folder) {
  if (auto r = platform::MkdirAll(folder); !r) return Fail(r);
  std::random_device rd;
  auto file = platform::TempFile::Create(filepath::Join({folder, ".vxostrel-write-check"}),
                                         platform::Permissions::OwnerOnly,
                                         [&rd] { return Sprintf(".vxostrel-write-check-%08x", rd()); });
  if (!file) return Fail(file);
  auto wrote = file->Write(std::string_view("\0", 1));
  auto closed = file->Close();
  if (!wrote) return Fail(wrote);
  if (!closed) return Fail(closed);
  return {};  // the file is removed with `file`
}

// RFC 3339 with seconds and the zone offset, in local time.
std::string localRFC3339(std::time_t t) {
  const CivilTime c = platform::LocalTime(t);
  // A zero offset is written "+00:00", not "Z".
  const std::string offset = c.offset == 0 ? "+00:00" : OffsetText(c.offset);
  return Sprintf("%d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second) + offset;
}

}  // namespace

bool App::preflight() {
  const std::pair<const char*, std::string> folders[] = {{"client directory", cfg_.LaunchPath()},
                                                         {"system directory", cfg_.SystemDir()}};
  for (const auto& [what, path] : folders) {
    auto r = checkWritable(path);
    if (r) continue;
    log.Error("the launcher cannot write where the client lives; the update cannot run", "what", what, "path", path,
              "reason", "permission", "error", r.error().Message(), "elevated", sysinfo::IsElevated(), "risks",
              sysinfo::PathRisks(path));
    post([this] {
      sayStatus(Phrase::Key("error.cannotWrite"));
      showError(withHint(text("error.cannotWrite"), updater::Reason::Permission));
    });
    return false;
  }
  return true;
}

void App::startUpdate(UpdateRun run) {
  if (updating_ || !entry_ || !target_ || !preflight()) return;
  updating_ = true;
  update_ = run;
  // Until this update reports success the folder is not known to be good: the next start
  // checks it in full even when this run never gets to say how it ended. A restarted
  // update keeps what its first run found.
  if (!fullCheckBefore_) fullCheckBefore_ = store_.LastFullCheck();
  store_.SetLastFullCheck({});  // 0: never
  offer(run.cancellable ? Offer::CancellableUpdate : Offer::Updating);
  setProgress(-1);
  auto [ctx, cancel] = Context::WithCancel(runCtx_);
  cancelUpdate_ = cancel;

  updater::Options o;
  o.Root = cfg_.LaunchPath();
  o.Entry = *entry_;
  o.Target = *target_;
  o.CurrentVersion = store_.CurrentVersion(entry_->Type);
  o.FullCheck = run.full;
  o.DownloadParallelism = cfg_.DownloadParallelism();  // the engine takes 6 for values below 1
  o.HashParallelism = cfg_.HashParallelism();
  o.MaxRetries = static_cast<int>(cfg_.DownloadRetries());
  o.JSONTimeout = cfg_.JSONTimeout();
  o.Language = language_;
  o.Limit = downloadLimit_;
  o.PreferredCompression = updater::ParseCompression(cfg_.PreferredCompression()).value_or(updater::Compression::Zstd);
  o.ChunkedDownloads = cfg_.ChunkedDownloads();
  auto reporter = std::make_shared<CoalescingReporter>([this](std::function<void()> fn) { post(std::move(fn)); },
                                                       [this](const ProgressUpdate& u) { applyProgress(u); });
  spawn("update", [this, ctx, o, reporter, run, type = entry_->Type] {
    updater::RunResult r = engine_->Run(ctx, reporter.get(), o);
    post([this, r = std::move(r), run, type] { finishUpdate(r, run, type); });
  });
}

void App::finishUpdate(const updater::RunResult& r, UpdateRun run, const std::string& type) {
  updating_ = false;
  cancelUpdate_ = nullptr;
  if (r.Published) {
    published_ = fileGuard_ ? std::make_shared<const manifest::FileList>(game::GuardedFiles(*fileGuard_, *r.Published))
                            : nullptr;
  }
  const std::optional<UpdateRun> restart = std::exchange(restart_, std::nullopt);
  if (restart && r.Cancelled()) {
    // A language switch stopped it: the same update again, its texts in the new
    // language; the downloads continue from the parts they kept.
    log.Info("running the update again in the new language", "language", language_, "fullCheck", restart->full);
    startUpdate(*restart);
    if (updating_) return;
  }
  offer(Offer::Ready);
  const Outcome outcome = OutcomeOf(r, run.full);
  sayStatus(outcome.status);
  // A run that did not end well shows how far it got, never a full bar; a cancelled one
  // an empty bar.
  double fraction = 1;
  if (r.Cancelled()) {
    fraction = 0;
  } else if (r.Err) {
    fraction = std::clamp(view_->Progress(), 0.0, kUnfinished);
  }
  view_->SetProgress(fraction);
  window_->Redraw();
  log.Info("showing how the update ended", "status", view_->Status(), "progress", fraction);

  const state::Clock::time_point before = fullCheckBefore_.value_or(state::Clock::time_point{});
  fullCheckBefore_.reset();
  if (r.Err) {
    // The registry's last full check stays cleared: the next start checks every file.
    knownGood_ = false;
    if (outcome.showBox) {
      std::string message = view_->Status();
      if (!outcome.hintKey.empty()) message += "\n\n" + text(outcome.hintKey);
      showError(message);
    }
    return;
  }
  if (r.VersionChanged) store_.SetCurrentVersion(type, r.Version);
  if (run.full) {
    store_.SetLastFullCheck(std::chrono::system_clock::now());
    knownGood_ = true;
  } else if (before != state::Clock::time_point{}) {
    store_.SetLastFullCheck(before);
  }
}

void App::applyProgress(const ProgressUpdate& u) {
  bool changed = false;
  if (u.statusNew) {
    status_ = Phrase::Fixed(u.status);  // the engine's text: a language switch runs the update again
    if (view_->Status() != u.status) changed = view_->SetStatus(u.status);
  }
  if (u.progressNew) changed = view_->SetProgress(u.progress) || changed;
  if (changed) window_->Redraw();
}

void App::onFullCheck() {
  if (retryStartup()) return;  // the version list is not there yet: fetch it again
  log.Info("the user asked for a full check");
  startUpdate(kFullCheck);
}

void App::onRepair() {
  if (retryStartup()) return;  // nothing to repair against before the version list
  log.Info("the user asked for a client repair");
  showConfirm(text("repair.confirm"), [this] {
    deleteSettingFiles();
    startUpdate(kRepair);
  });
}

void App::onCancel() {
  if (cancelStartup()) return;  // the start-up fetch waits, no update runs
  log.Info("the user cancelled the update");
  restart_.reset();  // also when a language switch has just stopped it
  stopUpdate();
}

void App::deleteSettingFiles() const {
  for (const std::string& item : cfg_.DeleteSettingFileList()) {
    std::string rel = item;
    // The configured names may use backslashes; the log lines keep the name as configured.
    std::replace(rel.begin(), rel.end(), '\\', '/');
    const std::string path = filepath::Join({cfg_.LaunchPath(), rel});
    // A missing file is normal and skipped silently. One that cannot be removed is logged, and the
    // rest are still tried.
    if (!platform::Exists(path)) continue;
    if (auto r = platform::Remove(path); !r) {
      log.Warn("could not remove a settings file", "path", item, "error", r.error().Message());
      continue;
    }
    log.Info("removed a settings file", "path", item);
  }
}

void App::sayStatus(Phrase phrase) {
  status_ = std::move(phrase);
  if (view_->SetStatus(status_.Render(*texts_, language_))) window_->Redraw();
}

bool App::folderKnownGood() {
  if (!knownGood_) knownGood_ = store_.LastFullCheck() != state::Clock::time_point{};
  return *knownGood_;
}

std::string App::withHint(const std::string& message, updater::Reason reason) const {
  const std::string_view key = updater::HintKey(reason);
  // Reasons without a hint have an empty key and leave the message unchanged.
  return key.empty() ? message : message + "\n\n" + text(key);
}

void App::checkClock() const {
  const std::optional<int64_t> server = client_->ServerTime();
  if (!server) return;
  // In milliseconds: two clock readings centuries apart would overflow a difference in
  // nanoseconds.
  using std::chrono::milliseconds;
  const auto now = std::chrono::floor<milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  const milliseconds diff = now - milliseconds(*server / 1'000'000);
  if (diff > -std::chrono::minutes(5) && diff < std::chrono::minutes(5)) return;
  // The duration form counts nanoseconds: a difference beyond them shows as their limit.
  constexpr milliseconds kShown = std::chrono::floor<std::chrono::seconds>(std::chrono::nanoseconds::max());
  log.Warn("this machine's clock disagrees with the server's; a clock this far out makes HTTPS certificates look "
           "expired or not yet valid, which breaks downloads and sign-in",
           "thisMachine", localRFC3339(std::time(nullptr)), "server",
           localRFC3339(static_cast<std::time_t>(*server / 1'000'000'000)), "difference",
           FormatDuration(std::chrono::round<std::chrono::seconds>(std::clamp(diff, -kShown, kShown))));
}

}  // namespace vxo::app
