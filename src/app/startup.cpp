// The start-up task: both manifests at once, the clock check, the content and version to
// install, and the decision about what to verify, handed to the interface thread. When
// the version list cannot be fetched the player is told why, and Full check fetches it
// again; Cancel stops a fetch that waits.
#include <future>

#include "app/controller.h"
#include "app/decide.h"
#include "base/fmt.h"
#include "guard/guard.h"
#include "netclient/fetch.h"
#include "updater/failure_words.h"

namespace vxo::app {

namespace {

// The registry values the decision uses.
class StateCheckStore final : public CheckStore {
 public:
  explicit StateCheckStore(const state::State& s) : s_(s) {}
  std::string ClientFolder() const override { return s_.ClientFolder(); }
  SystemClock::time_point LastFullCheck() const override { return s_.LastFullCheck(); }
  void SetClientFolder(std::string_view folder) const override { s_.SetClientFolder(folder); }

 private:
  const state::State& s_;
};

// The manifest of an address list, fetched and accepted. A correctly signed but older
// manifest would roll back what it describes, and one from the future would, once
// remembered, refuse every real one: refused, it counts as not fetched.
//
// The request deadline ("JsonTimeout") bounds each attempt and also all attempts at one
// address together: a server that takes the connection and never answers is given up
// after that long, not after four attempts with their waits between them.
Result<manifest::Manifest> fetchAccepted(netclient::Client& client, const Context& ctx, const state::State& store,
                                         const std::vector<std::string>& urls, std::chrono::milliseconds timeout) {
  auto m = netclient::FetchManifest(client, ctx, urls, timeout, timeout);
  if (!m) return m;
  if (auto fresh = store.AcceptManifest(urls, *m, state::ClocksNow(client.ServerTime())); !fresh) return Fail(fresh);
  return m;
}

}  // namespace

App::Manifests App::fetchManifests(const Context& ctx) {
  Manifests out;
  const bool selfUpdate = !cfg_.LauncherManifestURLs().empty() && cfg_.SelfUpdateEnabled() &&
                          !cfg_.Bool("NoSelfUpdate", false);
  // The launcher's own manifest is fetched beside the game's.
  std::promise<manifest::Manifest> launcher;
  std::future<manifest::Manifest> launcherResult = launcher.get_future();
  std::jthread launcherTask;
  if (selfUpdate) {
    launcherTask = guard::Spawn(log, "fetch launcher manifest", [this, &ctx, &launcher] {
      auto m = fetchAccepted(*client_, ctx, store_, cfg_.LauncherManifestURLs(), cfg_.JSONTimeout());
      if (m) {
        launcher.set_value(std::move(*m));
      } else if (!ctx.Done()) {
        log.Warn("could not load the launcher's own manifest; skipping the self-update check", "error",
                 m.error().Message());
      }
    });
  }
  auto game = fetchAccepted(*client_, ctx, store_, cfg_.ManifestURLs(), cfg_.JSONTimeout());
  if (game) {
    out.game = std::move(*game);
  } else {
    // A fetch stopped by the player or by the window's closing is no failure to report.
    if (!ctx.Done()) log.Error("could not load the manifest", "error", game.error().Message());
    out.gameError = game.error();
  }
  if (launcherTask.joinable()) {
    launcherTask.join();
    if (launcherResult.wait_for(std::chrono::seconds(0)) == std::future_status::ready) out.launcher = launcherResult.get();
  }
  return out;
}

void App::makeClient() {
  netclient::Settings settings;
  settings.userAgent = Sprintf("VXOstrelLauncher/%s (Windows; %s)", cfg_.Version(), "amd64");
  settings.downloadParallelism = cfg_.DownloadParallelism();
  settings.insecureFallback = cfg_.InsecureTLSFallback();
  settings.log = log;
  client_ = netclient::Client::New(std::move(settings));
  engine_ = std::make_unique<updater::Engine>(*client_, log, &*texts_);
}

void App::beginStartup() {
  if (endStartup_) endStartup_();  // the diagnosis of the last failure, if it still runs
  const int run = ++startupRun_;
  startupFetching_ = true;
  startupOffered_ = false;
  auto [ctx, end] = Context::WithCancel(runCtx_);
  auto [fetching, fetched] = Context::WithCancel(ctx);
  endStartup_ = end;
  offer(Offer::Fetching);
  setProgress(-1);
  sayStatus(Phrase::Key("fetch.versionList"));
  // Something moves while the player waits: the seconds so far.
  spawn("startup clock", [this, fetching, run] {
    for (int seconds = 1; !fetching.Wait(std::chrono::seconds(1)); ++seconds) {
      post([this, run, seconds] {
        if (run == startupRun_ && startupFetching_) sayStatus(Phrase::Key("fetch.versionList.elapsed", seconds));
      });
    }
  });
  spawn("startup", [this, ctx, end, fetched, run] {
    startup(ctx, fetched, run);
    fetched();
    end();
  });
}

bool App::startupCurrent(int run) {
  // A stopped fetch's late answer is dropped: the player was told it was stopped.
  if (run != startupRun_ || !startupFetching_) return false;
  startupFetching_ = false;
  return true;
}

void App::startupFailed(int run, const std::string& message) {
  if (!startupCurrent(run)) return;
  startupOffered_ = true;
  offer(Offer::Retry);
  sayStatus(Phrase::Key("fetch.versionList.failed"));
  showError(message);
}

bool App::cancelStartup() {
  if (!startupFetching_) return false;
  log.Info("the user stopped fetching the version list");
  startupFetching_ = false;
  startupOffered_ = true;
  endStartup_();
  offer(Offer::Retry);
  sayStatus(Phrase::Key("fetch.versionList.cancelled"));
  return true;
}

bool App::retryStartup() {
  if (!startupOffered_) return false;
  log.Info("the user asked to fetch the version list again");
  beginStartup();
  return true;
}

void App::startup(const Context& ctx, const CancelFunc& fetched, int run) {
  // The network client reads the trusted authorities and the desktop's proxy settings:
  // done here rather than before the window, which then shows that much sooner. Nothing
  // on the interface thread uses the client or the engine before this task's result
  // arrives there. A fetch started again waits for the first one's client.
  std::call_once(networkOnce_, [this] {
    makeClient();
    post([this] { networkReady_ = true; });
  });
  Manifests m = fetchManifests(ctx);
  fetched();
  if (ctx.Done()) return;
  checkClock();
  // Not stopped by Cancel: a launcher build half-installed is worse than a wait.
  if (m.launcher && applySelfUpdate(runCtx_, *m.launcher)) return;
  if (!m.game) {
    const updater::ManifestFailure failure = m.gameError ? updater::DescribeManifestFailure(*m.gameError)
                                                         : updater::ManifestFailure{"fetch.versionList.failed"};
    post([this, run, failure] {
      const std::string what = failure.status ? t(failure.key, failure.status) : text(failure.key);
      startupFailed(run, what + "\n\n" + text("hint.startupRetry"));
    });
    // The player hears of the failure at once; the diagnosis, for the log, follows.
    diagnoseConnectivity(ctx);
    return;
  }
  const manifest::Manifest& doc = *m.game;
  const manifest::Entry* entry = doc.FindEntry(cfg_.VersionType());
  if (!entry) {
    if (const std::string recorded = store_.VersionType(); !recorded.empty()) entry = doc.FindEntry(recorded);
  }
  if (!entry) entry = doc.DefaultEntry();
  if (!entry) {
    log.Error("the manifest offers nothing installable");
    post([this, run, type = cfg_.VersionType()] {
      if (!startupCurrent(run)) return;
      offer(Offer::Nothing);
      showError(t("version.typeInvalid", type), AfterOK::Close);
    });
    return;
  }
  const manifest::Version* target = entry->Target(cfg_.UseTestVersion());
  if (!target) {
    log.Error("the selected content has no released version", "type", entry->Type);
    post([this, run, type = entry->Type] {
      if (!startupCurrent(run)) return;
      offer(Offer::Nothing);
      showError(t("version.typeInvalid", type), AfterOK::Close);
    });
    return;
  }
  log.Info("selected content", "type", entry->Type, "version", target->Name);

  StateCheckStore checkStore(store_);
  const CheckDecision d = DecideVersionCheck(checkStore, log,
                                             {.launchPath = cfg_.LaunchPath(),
                                              .interval = cfg_.ForceFullCheckInterval(),
                                              .minimumFiles = cfg_.MinimalExpectedClientFiles(),
                                              .autoStart = cfg_.AutoStartUpdate()});
  log.Info("decided what to verify", "fullCheck", d.full, "run", d.run, "allowCancel", d.allowCancel, "reason",
           d.reason);
  post([this, run, e = *entry, v = *target, d] {
    if (!startupCurrent(run)) return;
    entry_ = e;
    target_ = v;
    store_.SetVersionType(e.Type);
    offer(Offer::Ready);
    if (d.run) {
      startUpdate({.full = d.full, .cancellable = d.allowCancel});
    } else {
      setStatus("");
    }
  });
}

}  // namespace vxo::app
