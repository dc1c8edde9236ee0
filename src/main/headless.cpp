// The console update mode ("--Headless"): one update of the client folder without a
// window, its progress on one console line and a summary at the end.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "base/fmt.h"
#include "i18n/i18n.h"
#include "logging/logger.h"
#include "main/console_reporter.h"
#include "main/entry.h"
#include "netclient/fetch.h"
#include "platform/desktop.h"
#include "state/state.h"
#include "updater/updater.h"

namespace vxo::launcher {
namespace {

// A token that Ctrl+C cancels. SIGINT is blocked in every thread and taken by a
// watcher, so the cancellation runs in a normal thread, not in a signal handler.
class InterruptToken {
 public:
  InterruptToken() {
    std::tie(ctx_, cancel_) = Context::WithCancel(Context::Background());
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
    watcher_ = std::thread([this, set] {
      timespec tick{0, 100 * 1000 * 1000};
      while (!stop_.load()) {
        if (sigtimedwait(&set, nullptr, &tick) == SIGINT) cancel_();
      }
    });
  }
  ~InterruptToken() {
    stop_.store(true);
    watcher_.join();
    cancel_();
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  const Context& ctx() const { return ctx_; }

 private:
  Context ctx_ = Context::Background();
  CancelFunc cancel_;
  sigset_t saved_;
  std::atomic<bool> stop_{false};
  std::thread watcher_;
};

}  // namespace

Result<std::pair<manifest::Entry, manifest::Version>> selectVersion(const config::Config& cfg,
                                                                     const manifest::Manifest& m) {
  const manifest::Entry* entry = m.FindEntry(cfg.VersionType());
  if (!entry) entry = m.DefaultEntry();
  if (!entry) return Fail(Error("the manifest offers nothing installable"));
  const manifest::Version* version = entry->Target(cfg.UseTestVersion());
  if (!version) return Fail(Errorf("entry %q has no released version", entry->Type));
  return std::pair{*entry, *version};
}

Result<void> runHeadless(const config::Config& cfg) {
  platform::AttachParentConsole();
  logging::Logger log = logging::Logger::New(cfg.LogFile(), logging::FallbackPath(), true);
  struct Closer {
    logging::Logger& log;
    ~Closer() { (void)log.Close(); }
  } closer{log};

  auto texts = i18n::Load();
  if (!texts) return Fail(texts.error());
  std::string language = cfg.String("Language");
  if (!texts->Has(language)) language = texts->Default().Code;
  bool fullCheck = cfg.Bool("FullCheck", false);
  std::printf("client directory: %s\nlanguage:         %s\nfull check:       %s\n\n", cfg.LaunchPath().c_str(),
              language.c_str(), fullCheck ? "true" : "false");
  std::fflush(stdout);

  InterruptToken interrupt;  // before any thread starts, so that every thread blocks SIGINT
  const Context& ctx = interrupt.ctx();

  netclient::Settings settings;
  settings.userAgent = Sprintf("VXOstrelLauncher/%s", cfg.Version());
  settings.downloadParallelism = cfg.DownloadParallelism();
  settings.insecureFallback = cfg.InsecureTLSFallback();
  settings.log = log;
  auto client = netclient::Client::New(std::move(settings));

  auto m = netclient::FetchManifest(*client, ctx, cfg.ManifestURLs(), cfg.JSONTimeout());
  if (!m) return Fail(m.error());

  // Without a logger: the console shows no registry warnings.
  state::State st = state::State::New();
  bool saveState = cfg.Bool("SaveState", false);
  if (saveState) {
    // A correctly signed but older manifest would roll the client back.
    std::string source;
    for (const std::string& url : cfg.ManifestURLs()) source += (source.empty() ? "" : ",") + url;
    if (auto fresh = manifest::CheckNotOlder(m->Issued, st.ManifestIssued(source)); !fresh) {
      return Fail(fresh.error());
    }
    if (!m->Issued.empty()) st.SetManifestIssued(source, m->Issued);
  }
  auto selected = selectVersion(cfg, *m);
  if (!selected) return Fail(selected.error());
  auto& [entry, version] = *selected;
  std::printf("installing %s version %s\n\n", entry.Type.c_str(), version.Name.c_str());
  std::fflush(stdout);

  updater::Options o;
  o.Root = cfg.LaunchPath();
  o.Entry = entry;
  o.Target = version;
  if (saveState) o.CurrentVersion = st.CurrentVersion(entry.Type);
  o.FullCheck = fullCheck;
  o.DownloadParallelism = cfg.DownloadParallelism();
  o.HashParallelism = cfg.HashParallelism();
  o.MaxRetries = static_cast<int>(cfg.DownloadRetries());
  o.JSONTimeout = cfg.JSONTimeout();
  o.Language = language;
  updater::Engine engine(*client, log, &*texts);
  ConsoleReporter reporter;
  updater::Result r = engine.Run(ctx, &reporter, o);

  std::printf("\n\n%s\nchecked %d, downloaded %d, deleted %d in %s\n", r.Message.c_str(), r.Checked, r.Downloaded,
              r.Deleted, logging::Elapsed(r.Duration).c_str());
  if (client->InsecureConnectionsUsed()) {
    std::printf("WARNING: at least one certificate could not be verified and was accepted by the insecure fallback\n");
  }
  std::fflush(stdout);
  if (r.Err) return Fail(*r.Err);
  if (saveState && r.VersionChanged) {
    st.SetCurrentVersion(entry.Type, r.Version);
    // Read back: the store reports no errors, and a version that was not kept must not
    // be announced as recorded.
    if (st.CurrentVersion(entry.Type) == r.Version) {
      std::printf("recorded version %s in the registry\n", r.Version.c_str());
    } else {
      std::printf("could not record version %s in the registry\n", r.Version.c_str());
    }
    std::fflush(stdout);
  }
  return {};
}

}  // namespace vxo::launcher
