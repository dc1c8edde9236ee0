// What the launcher writes into its log for support: the environment and configuration
// at start, the display, the machine fingerprint, and the connectivity diagnosis.
#include <thread>

#include "app/controller.h"
#include "base/fmt.h"
#include "config/settings.h"
#include "game/fingerprint.h"
#include "hashutil/hashutil.h"
#include "netclient/diagnose.h"
#include "platform/process.h"
#include "sysinfo/sysinfo.h"

namespace vxo::app {

namespace {

// Takes a factor, not a percentage: 1.25 gives "125%".
std::string percent(double scale) { return Sprintf("%.0f%%", scale * 100); }
std::string size(int w, int h) { return Sprintf("%dx%d", w, h); }

}  // namespace

// A query that fails does not stop the report: a missing program path is logged as empty, unknown
// memory as "unknown", and free space with the error's text. The command line goes through
// RedactArgs before it is logged.
void App::logEnvironment() const {
  auto exe = platform::ExecutablePath();
  log.Info("launcher starting", "version", cfg_.Version(), "startedAt", logging::LocalNow(), "exe",
           exe ? *exe : std::string(), "args", config::RedactArgs(args_), "launchPath", cfg_.LaunchPath(), "systemDir",
           cfg_.SystemDir(), "log", log.Path());
  const sysinfo::MemoryStatus mem = sysinfo::Memory();
  log.Info("system", "windows", sysinfo::Version().String(), "machine", sysinfo::Architecture().String(), "elevated",
           sysinfo::IsElevated(), "locale", sysinfo::Locale(), "cpus", std::thread::hardware_concurrency(), "memory",
           mem.ok ? Sprintf("%s total, %s available", hashutil::FormatBytes(static_cast<int64_t>(mem.total)),
                            hashutil::FormatBytes(static_cast<int64_t>(mem.available)))
                  : std::string("unknown"));
  if (auto risks = sysinfo::PathRisks(cfg_.LaunchPath()); !risks.empty()) {
    std::string joined;
    // The separator goes before each item but the first, so two risks read "a; b" in a single log
    // field.
    for (const auto& r : risks) joined += (joined.empty() ? "" : "; ") + r;
    log.Warn("the client directory has properties that often cause trouble", "path", cfg_.LaunchPath(), "risks",
             joined);
  }
  auto free = sysinfo::FreeSpace(cfg_.LaunchPath());
  log.Info("client volume", "freeSpace",
           free ? hashutil::FormatBytes(static_cast<int64_t>(*free)) : "unknown (" + free.error().Message() + ")");
  // These are the values in effect as the configuration reports them, with one exception: a
  // download parallelism below 1 is logged as 6, so 0 shows as 6 and 3 as 3. The hash parallelism
  // is logged unchanged.
  log.Info("configuration", "manifest", cfg_.ManifestURLs(), "launcherManifest", cfg_.LauncherManifestURLs(),
           "autoStart", cfg_.AutoStartUpdate(), "testVersion", cfg_.UseTestVersion(), "forceFullCheck",
           FormatDuration(cfg_.ForceFullCheckInterval()), "minimumFiles", cfg_.MinimalExpectedClientFiles(),
           "downloadParallelism", cfg_.DownloadParallelism() < 1 ? 6 : cfg_.DownloadParallelism(), "hashParallelism",
           cfg_.HashParallelism(), "insecureTLSFallback", cfg_.InsecureTLSFallback(), "selfUpdate",
           cfg_.SelfUpdateEnabled());
}

void App::logUnknownSettings() const {
  // A mistyped setting or value would otherwise be ignored without a word. The window
  // goes on: the configuration never fails.
  auto given = config::ParseArgs(args_);
  if (!given) return;
  for (const config::ArgProblem& p : config::CheckArgs(*given)) {
    if (p.Unknown()) {
      log.Warn("unknown setting; it is ignored", "key", p.key, "closest", p.closest.value_or(""));
    } else if (p.kind == config::ValueKind::Bool) {
      log.Warn("malformed setting on the command line; it counts as false", "key", p.key, "value", p.value,
               "problem", p.reason);
    } else {
      log.Warn("malformed setting on the command line; its default is used", "key", p.key, "value", p.value,
               "problem", p.reason);
    }
  }
}

// Needs the window, which it dereferences, so it may run only after buildWindow has succeeded. The
// font description comes from the book that loadFonts filled.
void App::logDisplay() const {
  const ui::window::DisplayInfo d = window_->Display();
  log.Info("display", "dpi", d.DPI, "scale", percent(d.Scale), "dpiScale", percent(d.DPIScale), "window",
           size(d.Width, d.Height), "monitor", size(d.MonitorWidth, d.MonitorHeight), "workArea",
           size(d.WorkArea.Dx(), d.WorkArea.Dy()), "compositing", d.Layered, "font", fonts_.Describe());
  if (d.ScaleWasReduced()) {
    log.Info("the window was drawn smaller than the monitor's DPI asked for, so that it fits the screen", "asked",
             percent(d.DPIScale), "used", percent(d.Scale));
  }
  // Tested whatever the check above found: having been scaled down does not by itself prove that
  // the window now fits. The sizes are repeated in the warning so that it can be understood on its
  // own.
  if (!d.FitsWorkArea()) {
    log.Warn("the window is larger than the screen's work area; its bottom edge, where the buttons are, may be "
             "off-screen",
             "window", size(d.Width, d.Height), "workArea", size(d.WorkArea.Dx(), d.WorkArea.Dy()));
  }
}

// Logs each component next to the source it was taken from, so that a changed fingerprint can be
// traced to the part that moved. The time taken is rounded to whole milliseconds, so 12.6 ms is
// logged as 13.
void App::logFingerprint() const {
  const game::Details d = game::Collect();
  log.Info("machine fingerprint", "took", std::chrono::round<std::chrono::milliseconds>(d.Took).count(), "user",
           d.User.Value, "userFrom", d.User.Source, "computer", d.Computer.Value, "computerFrom", d.Computer.Source,
           "mac", d.MAC.Value, "macFrom", d.MAC.Source, "volume", d.Volume.Value, "volumeFrom", d.Volume.Source, "board",
           d.Board.Value, "boardFrom", d.Board.Source);
  if (auto nulls = d.Nulls(); !nulls.empty()) {
    std::string joined;
    for (const auto& n : nulls) joined += (joined.empty() ? "" : "; ") + n;
    log.Warn("some fingerprint components could not be determined and were sent as \"null\"", "components", joined);
  }
}

// The client must be set up before this is called with a manifest address and a live context,
// because it is dereferenced without a check.
void App::diagnoseConnectivity(const Context& ctx) const {
  if (cfg_.ManifestURLs().empty() || ctx.Done()) return;
  // The deadline is derived from the caller's context, so the diagnosis ends after 30 seconds or
  // when the run is cancelled, whichever comes first.
  auto [deadline, cancel] = Context::WithTimeout(ctx, std::chrono::seconds(30));
  // Probes the first manifest address alone; any further ones are not tried.
  netclient::Diagnose(*client_, deadline, cfg_.ManifestURLs().front()).LogTo(log);
  cancel();
}

}  // namespace vxo::app
