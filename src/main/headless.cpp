// The console update mode ("--Headless"): one update of the client folder without a
// window, its progress (one line drawn in place on a terminal, a line per status
// otherwise) and a summary at the end, said once.
#include <atomic>
#include <cstdio>
#include <optional>
#include <span>

#include "base/fmt.h"
#include "config/settings.h"
#include "i18n/i18n.h"
#include "logging/logger.h"
#include "main/console_words.h"
#include "main/entry.h"
#include "main/exit_codes.h"
#include "main/progress_output.h"
#include "main/terminal.h"
#include "netclient/diagnose.h"
#include "netclient/fetch.h"
#include "platform/desktop.h"
#include "platform/signals.h"
#include "state/state.h"
#include "updater/failure_words.h"
#include "updater/updater.h"

namespace vxo::launcher {
namespace {

// A token that Ctrl+C (SIGINT) or SIGTERM cancels.
class InterruptToken {
 public:
  InterruptToken() {
    std::tie(ctx_, cancel_) = Context::WithCancel(Context::Background());
    signals_.emplace([this](bool interrupted) {
      interrupted_.store(interrupted_.load() || interrupted);
      cancel_();
    });
  }
  ~InterruptToken() {
    signals_.reset();
    cancel_();
  }
  const Context& ctx() const { return ctx_; }
  // Whether Ctrl+C (rather than SIGTERM) stopped the run.
  bool Interrupted() const { return interrupted_.load(); }

 private:
  Context ctx_ = Context::Background();
  CancelFunc cancel_;
  std::atomic<bool> interrupted_{false};
  std::optional<platform::StopSignals> signals_;
};

// A failed update: its own message, the hint for its reason, what the run did
// (`counts`, when it ran), and last, on stderr, what happened in a user's words (`plain`;
// the log file keeps the error itself); the exit code says which kind of failure it was.
int reportFailure(std::FILE* out, const i18n::Bundle& texts, const std::string& language, const std::string& message,
                  const Error& err, const std::string& plain, bool interrupted, const std::string& counts = {}) {
  updater::Reason reason = updater::Classify(err);
  std::fprintf(out, "%s\n", message.c_str());
  if (std::string_view key = updater::HintKey(err); !key.empty()) {
    std::fprintf(out, "%s\n", texts.T(language, key).c_str());
  }
  std::fputs(counts.c_str(), out);
  std::fflush(out);
  std::fprintf(stderr, "error: %s\n", plain.c_str());
  std::fflush(stderr);
  return ExitCodeFor(reason, interrupted);
}

// The window's words for a version list that could not be fetched.
std::string manifestMessage(const i18n::Bundle& texts, const std::string& language, const Error& err) {
  const updater::ManifestFailure words = updater::DescribeManifestFailure(err);
  return words.status ? texts.T(language, words.key, words.status) : texts.T(language, words.key);
}

// The window's words for an update that failed (a disk that filled says so).
std::string runFailureMessage(const i18n::Bundle& texts, const std::string& language, const updater::RunResult& r) {
  const updater::RunFailure words = updater::DescribeRunFailure(r);
  return words.size.empty() ? texts.T(language, words.key) : texts.T(language, words.key, words.size);
}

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

Result<int> runHeadless(const config::Config& cfg, std::span<const std::string> args) {
  platform::AttachParentConsole();
  // A terminal shows only the log's warnings and errors (a record per file would scroll
  // the results away) unless "Verbose" asks for every record; redirected, stderr keeps
  // them all. The log file always does.
  const bool everyRecord = cfg.Bool("Verbose", false) || !IsTerminal(kStderr);
  logging::Logger log = logging::Logger::New(cfg.LogFile(), logging::FallbackPath(), true,
                                             everyRecord ? logging::Level::Debug : logging::Level::Warn);
  struct Closer {
    logging::Logger& log;
    ~Closer() { (void)log.Close(); }
  } closer{log};
  log.Info("launcher starting", "mode", "console", "version", cfg.Version(), "startedAt", logging::LocalNow(), "args",
           config::RedactArgs(args));

  auto texts = i18n::Load();
  if (!texts) return Fail(texts);
  std::string language = cfg.String("Language");
  if (!texts->Has(language)) language = texts->Default().Code;
  bool fullCheck = cfg.Bool("FullCheck", false);
  // What people read goes to stdout, unless stdout carries JSON lines for a program.
  std::unique_ptr<ProgressOutput> reporter = NewProgressOutput(cfg.String("Progress"));
  std::FILE* out = reporter->Human() ? stdout : stderr;
  std::fprintf(out, "client directory: %s\nlanguage:         %s\nfull check:       %s\n\n", cfg.LaunchPath().c_str(),
              language.c_str(), fullCheck ? "true" : "false");
  std::fflush(out);

  InterruptToken interrupt;  // before any thread starts, so that every thread blocks the signals
  const Context& ctx = interrupt.ctx();

  netclient::Settings settings;
  settings.userAgent = Sprintf("VXOstrelLauncher/%s", cfg.Version());
  settings.downloadParallelism = cfg.DownloadParallelism();
  settings.insecureFallback = cfg.InsecureTLSFallback();
  settings.log = log;
  // The waits between attempts at a document would otherwise pass without a word.
  settings.onRetry = [shown = reporter.get()](const netclient::Retry& r) { shown->Notice(RetryNotice(r)); };
  auto client = netclient::Client::New(std::move(settings));

  // A failure before the update: reported like the update's own, in the words the
  // window uses for a version list that could not be fetched.
  auto failEarly = [&](const Error& err, const std::string& plain) {
    updater::RunResult early;
    early.Err = err;
    early.Reason = updater::Classify(err);
    early.Message = manifestMessage(*texts, language, err);
    if (reporter->Finish(early)) std::fprintf(out, "\n");
    return reportFailure(out, *texts, language, early.Message, err, plain, interrupt.Interrupted());
  };
  const std::vector<std::string> urls = cfg.ManifestURLs();
  auto m = netclient::FetchManifest(*client, ctx, urls, cfg.JSONTimeout());
  if (!m) {
    // Where the chain to the server broke, as the windowed launcher finds out too: the
    // log has every step, the error line what it found.
    std::optional<netclient::Diagnosis> d;
    if (!ctx.Done() && !urls.empty()) {
      d = netclient::Diagnose(*client, ctx, urls.front());
      d->LogTo(log);
    }
    return failEarly(m.error(), PlainFetchError(m.error(), urls.empty() ? "" : urls.front(), d ? &*d : nullptr));
  }

  state::State st = state::State::New();
  st.SetLogger(log);  // a registry that cannot be used says why
  bool saveState = cfg.Bool("SaveState", false);
  if (saveState) {
    // A correctly signed but older manifest would roll the client back; one from the
    // future would, once remembered, refuse every real one.
    if (auto fresh = st.AcceptManifest(urls, *m, state::ClocksNow(client->ServerTime())); !fresh) {
      return failEarly(fresh.error(), PlainError(fresh.error()));
    }
  }
  auto selected = selectVersion(cfg, *m);
  if (!selected) return Fail(selected);
  auto& [entry, version] = *selected;
  std::fprintf(out, "installing %s version %s\n\n", entry.Type.c_str(), version.Name.c_str());
  std::fflush(out);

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
  o.Limit = std::make_shared<updater::RateLimit>(cfg.MaxDownloadRate());
  o.PreferredCompression = updater::ParseCompression(cfg.PreferredCompression()).value_or(updater::Compression::Zstd);
  o.ChunkedDownloads = cfg.ChunkedDownloads();
  updater::Engine engine(*client, log, &*texts);
  updater::RunResult r = engine.Run(ctx, reporter.get(), o);
  if (r.Err) r.Message = runFailureMessage(*texts, language, r);
  // The summary, once: the outputs for people leave the final message to it.
  if (reporter->Finish(r)) std::fprintf(out, "\n");
  if (r.Err) {
    const std::string counts = Sprintf("checked %d, downloaded %d, deleted %d in %s\n", r.Checked, r.Downloaded,
                                       r.Deleted, logging::Elapsed(r.Duration));
    return reportFailure(out, *texts, language, r.Message, *r.Err, PlainError(*r.Err), interrupt.Interrupted(),
                         counts);
  }
  std::fprintf(out, "%s\nchecked %d, downloaded %d, deleted %d in %s\n", r.Message.c_str(), r.Checked, r.Downloaded,
               r.Deleted, logging::Elapsed(r.Duration).c_str());
  if (client->InsecureConnectionsUsed()) {
    std::fprintf(out, "WARNING: at least one certificate could not be verified and was accepted by the insecure "
                      "fallback\n");
  }
  std::fflush(out);
  if (saveState && r.VersionChanged) {
    st.SetCurrentVersion(entry.Type, r.Version);
    // Read back: the store reports no errors, and a version that was not kept must not
    // be announced as recorded (the log says why).
    if (st.CurrentVersion(entry.Type) == r.Version) {
      std::fprintf(out, "recorded version %s in the registry\n", r.Version.c_str());
    } else {
      std::fprintf(out, "could not record version %s in the registry\n", r.Version.c_str());
    }
    std::fflush(out);
  }
  return kExitOK;
}

}  // namespace vxo::launcher
