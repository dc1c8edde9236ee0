// The start-up task: both manifests at once, the clock check, the content and version to
// install, and the decision about what to verify, handed to the interface thread.
#include <future>

#include "app/controller.h"
#include "app/decide.h"
#include "base/fmt.h"
#include "guard/guard.h"
#include "netclient/fetch.h"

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
Result<manifest::Manifest> fetchAccepted(netclient::Client& client, const Context& ctx, const state::State& store,
                                         const std::vector<std::string>& urls, std::chrono::milliseconds timeout) {
  auto m = netclient::FetchManifest(client, ctx, urls, timeout);
  if (!m) return m;
  if (auto fresh = store.AcceptManifest(urls, *m, state::ClocksNow(client.ServerTime())); !fresh) return Fail(fresh);
  return m;
}

}  // namespace

App::Manifests App::fetchManifests() {
  Manifests out;
  const bool selfUpdate = !cfg_.LauncherManifestURLs().empty() && cfg_.SelfUpdateEnabled() &&
                          !cfg_.Bool("NoSelfUpdate", false);
  // The launcher's own manifest is fetched beside the game's.
  std::promise<manifest::Manifest> launcher;
  std::future<manifest::Manifest> launcherResult = launcher.get_future();
  std::jthread launcherTask;
  if (selfUpdate) {
    launcherTask = guard::Spawn(log, "fetch launcher manifest", [this, &launcher] {
      auto m = fetchAccepted(*client_, runCtx_, store_, cfg_.LauncherManifestURLs(), cfg_.JSONTimeout());
      if (m) {
        launcher.set_value(std::move(*m));
      } else {
        log.Warn("could not load the launcher's own manifest; skipping the self-update check", "error",
                 m.error().Message());
      }
    });
  }
  auto game = fetchAccepted(*client_, runCtx_, store_, cfg_.ManifestURLs(), cfg_.JSONTimeout());
  if (game) {
    out.game = std::move(*game);
  } else {
    log.Error("could not load the manifest", "error", game.error().Message());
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

void App::startup() {
  // The network client reads the trusted authorities and the desktop's proxy settings:
  // done here rather than before the window, which then shows that much sooner. Nothing
  // on the interface thread uses the client or the engine before this task's result
  // arrives there.
  makeClient();
  post([this] { networkReady_ = true; });
  Manifests m = fetchManifests();
  if (runCtx_.Done()) return;
  checkClock();
  if (m.launcher && applySelfUpdate(runCtx_, *m.launcher)) return;
  if (!m.game) {
    diagnoseConnectivity(runCtx_);
    post([this] {
      setStatus(text("fetch.versionList.failed"));
      showError(text("fetch.versionList.failed"));
    });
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
    post([this, type = cfg_.VersionType()] { showError(t("version.typeInvalid", type), true); });
    return;
  }
  const manifest::Version* target = entry->Target(cfg_.UseTestVersion());
  if (!target) {
    log.Error("the selected content has no released version", "type", entry->Type);
    post([this, type = entry->Type] { showError(t("version.typeInvalid", type), true); });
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
  post([this, e = *entry, v = *target, d] {
    entry_ = e;
    target_ = v;
    store_.SetVersionType(e.Type);
    setReady();
    if (d.run) {
      startUpdate(d.full, d.allowCancel);
    } else {
      setStatus("");
    }
  });
}

}  // namespace vxo::app
