// The hand-off to a newer published launcher build, and what the player sees of it.
#include "app/controller.h"
#include "selfupdate/selfupdate.h"

namespace vxo::app {

bool App::applySelfUpdate(const Context& ctx, const manifest::Manifest& launcherManifest) {
  auto [r, err] = selfupdate::Apply(
      ctx, *client_, launcherManifest, cfg_.UseTestVersion(), cfg_.JSONTimeout(), args_,
      updater::ParseCompression(cfg_.PreferredCompression()).value_or(updater::Compression::Zstd));
  if (err) {
    log.Warn("self-update failed; continuing with the running launcher", "error", err->Message(), "updateAvailable",
             r.Available, "version", r.Version);
    if (r.Available && !cfg_.UpdaterDownloadLink().empty()) {
      // A build that was installed but would not start is gone again: the player is told
      // that the launcher they have was kept.
      const char* key = As<selfupdate::PreviousBuildRestored>(*err) ? "selfUpdate.startFailed" : "selfUpdate.available";
      post([this, key, version = r.Version, link = cfg_.UpdaterDownloadLink()] {
        showError(t(key, version), AfterOK::Stay, link);
      });
    }
    return false;
  }
  if (r.Applied) {
    log.Info("launcher updated; handing off to the new process", "version", r.Version);
    post([this] {
      sayStatus(Phrase::Key("selfUpdate.updating"));
      onExit();
    });
    return true;
  }
  log.Info("the launcher is up to date", "version", r.Version);
  return false;
}

}  // namespace vxo::app
