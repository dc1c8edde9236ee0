// After Start: the bundled runtime once per machine, the sign-in panel and the token
// request, the file guard, starting the game and watching it, then closing.
#include <filesystem>

#include "app/controller.h"
#include "base/filepath.h"
#include "game/launch.h"
#include "game/login.h"
#include "netclient/fetch.h"
#include "platform/native_path.h"
#include "quicklogin/quicklogin.h"
#include "ui/views/login_overlay.h"

namespace vxo::app {

namespace views = ui::views;
using namespace std::chrono_literals;

namespace {

// The shortest time between a submitted sign-in and the form's being enabled again, even when the
// reply comes sooner.
constexpr auto kLoginCoolDown = 5s;
// Handed to Settle after the start: a non-zero exit code seen by then counts as a failed launch.
constexpr std::chrono::milliseconds kGameWatch = 2s;

}  // namespace

std::string App::quickLoginFile() const { return filepath::Join({cfg_.SystemDir(), "QuickLogin.dat"}); }

// The form in which runFileGuard exempts the file: relative to the launch folder. With /g as
// launch folder and /g/system as system folder it gives system/QuickLogin.dat. The paths are
// compared as text, so the file need not exist.
std::string App::quickLoginRelative() const {
  return platform::GenericPathText(
      platform::FsPath(quickLoginFile()).lexically_relative(platform::FsPath(cfg_.LaunchPath())));
}

void App::onStart() {
  log.Info("the user pressed start");
  if (!folderKnownGood()) {
    // An update or check stopped before it finished: files may be missing or old, and
    // the game would start on them. They are checked first; START then starts the game.
    log.Info("the client folder is not known to be good since an update stopped; checking every file first");
    startUpdate(kFullCheck);
    // updating_ shows whether startUpdate really began a run; the player is told of a check only
    // then.
    if (updating_) showError(text("start.checkFirst"));
    return;
  }
  // Runs as a task so that the window keeps answering. Sign-in follows whether or not the install
  // succeeded, and the flag is stored only after an install, so a failed one is tried again at the
  // next Start.
  spawn("runtime install", [this] {
    auto installed = game::InstallVcredistOnce(cfg_.SystemDir(), store_.VcredistInstalled());
    if (!installed) {
      log.Warn("could not install the bundled runtime", "error", installed.error().Message());
    } else if (*installed) {
      store_.SetVcredistInstalled(true);
      log.Info("installed the bundled runtime");
    }
    post([this] { startSignIn(); });
  });
}

void App::startSignIn() {
  if (cfg_.LoginTokenAPIURL().empty()) {
    // No token address means no sign-in: the empty optional later selects StartWithoutToken.
    launchGame(std::nullopt);
  } else {
    showLogin();
  }
}

void App::showLogin() {
  auto dialog = views::NewLoginOverlay(panelOptions(), store_.LastUser());
  if (!dialog) {
    log.Error("could not build the login dialog", "error", dialog.error().Message());
    return;
  }
  std::shared_ptr<views::LoginOverlay> d = *dialog;
  // The handlers are stored in the dialog itself, so capturing the shared pointer would make a
  // cycle and the dialog would never be freed. The locked copy also keeps it alive while its own
  // handler removes it from the scene.
  std::weak_ptr<views::LoginOverlay> weak = d;
  d->OnCancel = [this, weak] {
    if (auto d = weak.lock()) scene_->Remove(d.get());
  };
  d->OnLogin = [this, weak](const std::string& account, const std::string& password) {
    submitLogin(weak, account, password);
  };
  attachQuickLogin(d);
  scene_->PushOverlay(d);
}

void App::submitLogin(const std::weak_ptr<views::LoginOverlay>& dialog, const std::string& account,
                      const std::string& password) {
  // Both checks come before any state changes, so a refused entry leaves the form enabled and
  // starts no cool-down.
  if (!quicklogin::ValidCredential(account)) {
    showError(text("login.usernameLength"));
    return;
  }
  if (!quicklogin::ValidCredential(password)) {
    showError(text("login.passwordLength"));
    return;
  }
  if (auto d = dialog.lock()) d->SetEnabled(false);
  window_->Redraw();
  // Both flags must clear before the form opens again: a failure after 1s reopens it at 5s, one
  // after 8s reopens it at 8s. They are changed on the interface thread only, as `after` and the
  // task below post their closures there.
  loginCoolingDown_ = true;
  loginInFlight_ = true;
  after(kLoginCoolDown, "login cool-down", [this, dialog] {
    loginCoolingDown_ = false;
    allowLoginAgain(dialog);
  });
  log.Info("requesting a login token", "username", account);
  spawn("sign-in", [this, dialog, account, password] {
    // The outer deadline is 5s longer than the request's own, so the request's timeout comes
    // first: 10s there means 15s here. Being derived from runCtx_, it also ends when the window
    // closes.
    auto [ctx, release] = Context::WithTimeout(runCtx_, cfg_.LoginTokenTimeout() + 5s);
    auto result = game::RequestLoginToken(ctx, *client_, cfg_.LoginTokenAPIURL(), cfg_.LoginTokenTimeout(), account,
                                          cfg_.LoginTokenAllowInsecureHTTP(), password, cfg_.Version());
    release();
    post([this, dialog, account, result = std::move(result)] {
      // Cleared before allowLoginAgain, which does nothing while a request is in flight.
      loginInFlight_ = false;
      if (!result) {
        handleLoginFailure(result.error());
        allowLoginAgain(dialog);
        return;
      }
      store_.SetLastUser(account);
      onSignedIn(dialog, *result);
    });
  });
}

// Called from both the cool-down and a failed reply; whichever comes last enables the form. A
// dialog already removed from the scene is left alone.
void App::allowLoginAgain(const std::weak_ptr<views::LoginOverlay>& dialog) {
  if (loginCoolingDown_ || loginInFlight_) return;
  auto d = dialog.lock();
  if (!d || !scene_->Contains(d.get())) return;
  d->SetEnabled(true);
  window_->Redraw();
}

void App::handleLoginFailure(const Error& err) {
  log.Warn("sign-in failed", "error", err.Message());
  const std::string message = game::Message(*texts_, language_, err);
  const game::LoginError* refused = As<game::LoginError>(err);
  // Code 900 is the one failure whose message closes the launcher on OK; after the others the
  // player can try again.
  if (refused && refused->Code == 900) {
    showError(message, AfterOK::Close, refused->RedirectURL(cfg_.UpdaterDownloadLink()));
  } else {
    showError(message);
  }
}

void App::onSignedIn(const std::weak_ptr<views::LoginOverlay>& dialog, const game::LoginResult& result) {
  game::LaunchArgs args = game::ArgsFromLogin(result);
  log.Info("sign-in succeeded", "tokenArgs", args.Redacted());
  if (!args.Complete()) {
    log.Error("the server's response was missing part of the session token");
    showError(text("error.unhandled"));
    return;
  }
  // The dialog goes only once the token arguments are complete.
  if (auto d = dialog.lock()) scene_->Remove(d.get());
  sayStatus(Phrase::Key("login.successful"));
  launchGame(std::move(args));
}

// Expects the interface thread. The lock and the "launching" phase set here are undone by
// launchFailed, so each failing path must reach it, from the task by way of post.
void App::launchGame(std::optional<game::LaunchArgs> args) {
  view_->SetLocked(true);
  view_->SetPhase("launching");
  window_->Redraw();
  auto prepared = game::Prepare(cfg_.SystemDir(), cfg_.GameExeName(), cfg_.MultiLangEnabled(), language_);
  if (!prepared) {
    log.Error("the game files are not ready to launch", "error", prepared.error().Message());
    launchFailed("game.filesCorrupted");
    return;
  }
  // The members are copied here, on the interface thread, so that the task does not read them
  // while a posted closure replaces them.
  spawn("game start", [this, list = fileGuard_, published = published_, target = target_, game = std::move(*prepared),
                       args = std::move(args)] {
    // The guard runs before the start, and its failure keeps the game from starting. Without a
    // guard list the step is skipped.
    if (list) {
      if (auto r = runFileGuard(*list, published, target); !r) {
        log.Error("the file guard check failed", "error", r.error().Message());
        post([this] { launchFailed("game.filesCorrupted"); });
        return;
      }
    }
    auto launch = args ? game.Start(*args) : game.StartWithoutToken();
    if (!launch) {
      log.Error("could not start the game", "error", launch.error().Message());
      post([this] { launchFailed("game.launchFailed"); });
      return;
    }
    log.Info("the game process was started", "pid", launch->PID, "elevated", launch->Elevated);
    const game::Launch::Settled settled = launch->Settle(kGameWatch);
    // An exit with code 0 within the watch is no failure: the launcher goes on to close.
    if (settled.Exited && settled.ExitCode != 0) {
      log.Error("the game exited immediately after starting", "exitCode", settled.ExitCode);
      post([this] { launchFailed("game.launchFailed"); });
      return;
    }
    post([this] {
      const std::chrono::milliseconds delay = cfg_.CloseDelayAfterGameLaunch();
      // Zero or a negative delay closes at once; a positive one waits in a task, which the end of
      // runCtx_ cuts short.
      if (delay.count() <= 0) {
        onExit();
      } else {
        after(delay, "close after launch", [this] { onExit(); });
      }
    });
  });
}

void App::launchFailed(std::string_view key) {
  view_->SetLocked(false);
  view_->SetPhase("ready");
  window_->Redraw();
  showError(text(key));
}

// Runs on the game-start task. `published` may be null, and then `target` must name the version
// whose list is fetched; with neither, the check fails and the game is not started.
Result<void> App::runFileGuard(const game::GuardList& list, std::shared_ptr<const manifest::FileList> published,
                               const std::optional<manifest::Version>& target) {
  const auto start = std::chrono::steady_clock::now();
  if (!published) {
    if (!target) return Fail(Error("no version is selected, so there are no published digests to verify against"));
    log.Info("fetching the published file list for the file guard", "version", target->Name);
    auto [ctx, release] = Context::WithTimeout(runCtx_, cfg_.JSONTimeout());
    auto fetched = netclient::FetchFileList(*client_, ctx, target->URL, cfg_.JSONTimeout());
    release();
    if (!fetched) return Fail(Errorf("fetching the published file list: %w", fetched.error()));
    published = std::make_shared<const manifest::FileList>(game::GuardedFiles(list, *fetched));
    // Kept for the next Start, which then needs no fetch. It is posted because published_ is read
    // on the interface thread.
    post([this, published] { published_ = published; });
  }
  if (auto r = game::CheckFileGuard(runCtx_, {.Root = cfg_.LaunchPath(),
                                              .List = &list,
                                              .Published = &*published,
                                              .Workers = cfg_.HashParallelism(),
                                              .Exempt = {quickLoginRelative()}});
      !r) {
    return r;
  }
  log.Info("the file guard check passed", "patterns", list.Files.size(), "hashParallelism", cfg_.HashParallelism(),
           "elapsed", logging::Elapsed(std::chrono::steady_clock::now() - start));
  return {};
}

}  // namespace vxo::app
