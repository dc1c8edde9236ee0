// Internal to the windowed launcher: the controller of one windowed run. It owns every
// component (configuration, log, texts, registry state, network client, update engine,
// window, scene and main view, theme, layout, fonts, effects) and runs on the interface
// thread; background tasks reach it only by posting closures through the window.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/outcome.h"
#include "app/reporter.h"
#include "base/context.h"
#include "config/config.h"
#include "game/fileguard.h"
#include "game/launch.h"
#include "game/login.h"
#include "i18n/i18n.h"
#include "logging/logger.h"
#include "manifest/manifest.h"
#include "netclient/netclient.h"
#include "quicklogin/quicklogin.h"
#include "state/state.h"
#include "ui/animation/library.h"
#include "ui/layout/layout.h"
#include "ui/theme/theme.h"
#include "ui/views/launcher_view.h"
#include "ui/views/login_overlay.h"
#include "ui/views/quicklogin_overlay.h"
#include "ui/views/scene.h"
#include "ui/window/window.h"
#include "updater/updater.h"

namespace vxo::app {

class App {
 public:
  App(const config::Config& cfg, state::State store, std::vector<std::string> args);
  ~App();

  // The run after the log is open: returns when the window has closed.
  [[nodiscard]] Result<void> run();

  logging::Logger log;

 private:
  // Start-up and the interface (interface.cpp).
  std::string text(std::string_view key) const;
  template <class... A>
  std::string t(std::string_view key, const A&... args) const {
    return texts_->T(language_, key, args...);
  }
  std::string resolveLanguage() const;
  [[nodiscard]] Result<void> loadLayout();
  void loadFonts();
  [[nodiscard]] Result<std::shared_ptr<ui::views::LauncherView>> buildView();
  [[nodiscard]] Result<void> buildWindow();
  void prepareLocalization() const;
  void setStatus(const std::string& text);
  void setProgress(double fraction);
  // What the main view offers the player at a moment of the run: its phase and which of
  // Full check, START and Cancel are on.
  enum class Offer {
    Fetching,           // the version list is being fetched: only Cancel
    Retry,              // the version list could not be had: Full check fetches it again
    Nothing,            // nothing can be done (every control off)
    Updating,           // an update that may not be stopped
    CancellableUpdate,  // an update that Cancel stops
    Ready,              // Full check and START
  };
  void offer(Offer what);
  void onLanguage(const std::string& code);
  void onMinimize();
  void onExit();
  void stopUpdate();
  // What every panel is built with: the theme in the current language, the layout, the
  // fonts and the texts.
  ui::views::PanelOptions panelOptions();
  // Runs `fn` on the interface thread (dropped once the window is closed).
  void post(std::function<void()> fn);
  // Starts a background task; every task is joined before the run ends.
  void spawn(std::string name, std::function<void()> fn);
  // Runs `fn` on the interface thread after `delay`, unless the run ends first.
  void after(std::chrono::milliseconds delay, std::string name, std::function<void()> fn);

  // The start-up task (startup.cpp).
  void makeClient();
  // `fetched` ends the fetch's clock; `run` tells this fetch's posts from a later one's.
  void startup(const Context& ctx, const CancelFunc& fetched, int run);
  struct Manifests {
    std::optional<manifest::Manifest> game, launcher;
    std::optional<Error> gameError;  // why there is no game manifest
  };
  Manifests fetchManifests(const Context& ctx);
  // Whether a newer launcher build was installed and started (self_update.cpp): start-up
  // stops, and this launcher closes.
  bool applySelfUpdate(const Context& ctx, const manifest::Manifest& launcherManifest);
  // The start-up fetch, again on the player's demand (interface thread). While it runs,
  // Cancel stops it; once it failed or was stopped, Full check (and Repair, which
  // follows Full check's button) fetches again.
  void beginStartup();
  bool retryStartup();   // true: the press of Full check started the start-up fetch again
  bool cancelStartup();  // true: the press of Cancel stopped the start-up fetch
  // Whether a result posted by start-up fetch `run` is the latest one's; it then ends
  // the fetch's waiting (its clock and Cancel).
  bool startupCurrent(int run);
  void startupFailed(int run, const std::string& message);

  // The update flow (update.cpp).
  // One update: a full check or an incremental one, and whether Cancel may stop it.
  struct UpdateRun {
    bool full = false;
    bool cancellable = false;
  };
  static constexpr UpdateRun kFullCheck{.full = true, .cancellable = true};
  static constexpr UpdateRun kRepair{.full = true, .cancellable = false};  // after the settings files went
  void startUpdate(UpdateRun run);
  void finishUpdate(const updater::RunResult& r, UpdateRun run, const std::string& type);
  // Shows `phrase` on the status line and keeps it, so that a language switch says it
  // again in the new language (setStatus keeps a fixed text).
  void sayStatus(Phrase phrase);
  // False after an update or check that was cancelled or failed, until a full check
  // succeeds; before any update ends, whether the registry holds a full check.
  bool folderKnownGood();
  void applyProgress(const ProgressUpdate& u);
  void onFullCheck();
  void onRepair();
  void onCancel();
  void deleteSettingFiles() const;
  bool preflight();
  std::string withHint(const std::string& message, updater::Reason reason) const;
  void checkClock() const;

  // Sign-in and game start (signin.cpp).
  void onStart();
  void startSignIn();
  void showLogin();
  using LoginRef = std::weak_ptr<ui::views::LoginOverlay>;
  void submitLogin(const LoginRef& dialog, const std::string& account, const std::string& password);
  void allowLoginAgain(const LoginRef& dialog);
  void handleLoginFailure(const Error& err);
  void onSignedIn(const LoginRef& dialog, const game::LoginResult& result);
  void launchGame(std::optional<game::LaunchArgs> args);
  void launchFailed(std::string_view key);
  // On the game-start task.
  [[nodiscard]] Result<void> runFileGuard(const game::GuardList& list,
                                          std::shared_ptr<const manifest::FileList> published,
                                          const std::optional<manifest::Version>& target);

  // Quick Login (quick_login.cpp). Its file, also relative to the client folder (the
  // file guard leaves it alone: it is the launcher's, not the game's).
  std::string quickLoginFile() const;
  std::string quickLoginRelative() const;
  void attachQuickLogin(const std::shared_ptr<ui::views::LoginOverlay>& dialog);
  void showQuickLoginEditor(const LoginRef& dialog, int slot);
  void showProfileName(const LoginRef& dialog, const ui::views::QuickLoginOverlay* editor, int slot,
                       quicklogin::Profile profile);
  void confirmQuickLoginDelete(const LoginRef& dialog, int slot);
  void saveQuickLogin();

  // The log for support (upload.cpp). `client` is null until the network is set up.
  void uploadLog(netclient::Client* client);
  [[nodiscard]] Result<int64_t> sendLog(netclient::Client& client);
  void revealLog();

  // Messages and diagnostics (messages.cpp, diagnostics.cpp).
  enum class AfterOK { Stay, Close };  // whether the launcher closes once the message is read
  void showError(const std::string& message, AfterOK after = AfterOK::Stay, const std::string& url = {});
  void showConfirm(const std::string& message, std::function<void()> onYes);
  // Good news with a reference the player can copy (the log's number): the information panel.
  void showInformation(const std::string& message, const std::string& reference);
  void openURL(const std::string& url) const;
  void onShortcut(int key);
  void logEnvironment() const;
  void logUnknownSettings() const;
  void logDisplay() const;
  void logFingerprint() const;
  void diagnoseConnectivity(const Context& ctx) const;
  void logHeartbeats() const;

  const config::Config& cfg_;
  state::State store_;
  std::vector<std::string> args_;
  std::optional<i18n::Bundle> texts_;
  std::string language_;
  std::optional<ui::theme::Theme> theme_;
  std::optional<ui::layout::Layout> layout_;
  ui::gfx::FontBook fonts_;
  std::optional<game::GuardList> fileGuard_;
  std::optional<ui::animation::Library> animations_;
  std::unique_ptr<netclient::Client> client_;
  std::unique_ptr<updater::Engine> engine_;
  std::shared_ptr<ui::views::LauncherView> view_;
  std::unique_ptr<ui::views::Scene> scene_;
  std::unique_ptr<ui::window::Window> window_;

  // Interface thread only.
  std::optional<manifest::Entry> entry_;
  std::optional<manifest::Version> target_;
  // What the file guard reads of the installed version's file list (game::GuardedFiles):
  // the guarded files only, shared with the game-start task rather than copied; none
  // while the guard is off.
  std::shared_ptr<const manifest::FileList> published_;
  CancelFunc cancelUpdate_;
  bool updating_ = false;
  UpdateRun update_;                // the running (or last) update
  std::optional<UpdateRun> restart_;  // the update a language switch cancelled, to run again
  Phrase status_;                   // what the status line says, in any language
  std::optional<bool> knownGood_;   // see folderKnownGood
  // The registry's last full check before the running update cleared it: an update that
  // never reports back (the window closed, the process ended) leaves it cleared, and an
  // incremental update that succeeds puts it back.
  std::optional<state::Clock::time_point> fullCheckBefore_;
  // The start-up fetch.
  int startupRun_ = 0;            // the latest start-up fetch
  bool startupFetching_ = false;  // it runs: Cancel stops it
  bool startupOffered_ = false;   // it failed or was stopped: Full check fetches again
  CancelFunc endStartup_;         // ends the latest start-up task (its fetch and diagnosis)
  std::once_flag networkOnce_;    // the first start-up task makes the network client
  bool networkReady_ = false;  // client_ may be used from here on
  // Every update's download rate; its limit may change while one runs.
  std::shared_ptr<updater::RateLimit> downloadLimit_;
  bool loginCoolingDown_ = false, loginInFlight_ = false;
  std::optional<quicklogin::Store> quickLogin_;
  quicklogin::List quickProfiles_;

  // The log upload's rate limit (any task).
  std::mutex logUploadMu_;
  std::optional<std::chrono::steady_clock::time_point> lastLogUpload_;

  // Cancelled when the run ends: the start-up fetches and the diagnosis stop with it.
  Context runCtx_ = Context::Background();
  CancelFunc endRun_;
  std::vector<std::chrono::nanoseconds> beats_;  // the watchdog's heartbeat round trips
  std::vector<std::jthread> tasks_;  // guarded by the interface thread; joined at the end
  // What a stop signal reaches: the window once it exists (the watcher thread reads it).
  std::atomic<ui::window::Window*> signalTarget_{nullptr};
  std::atomic<bool> stopSignalled_{false};
};

}  // namespace vxo::app
