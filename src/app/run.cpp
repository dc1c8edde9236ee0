// The windowed run from the log's opening to the window's closing: hooks, texts, theme,
// layout, fonts, the window, the background tasks (watchdog, fingerprint, start-up), and
// what the watchdog saw.
#include <algorithm>
#include <atomic>

#include "app/app.h"
#include "app/controller.h"
#include "assets/fs.h"
#include "base/fmt.h"
#include "guard/guard.h"
#include "guard/stack.h"
#include "guard/watchdog.h"
#include "platform/signals.h"
#include "ui/gfx/fonts.h"

namespace vxo::app {

namespace {

// When the program's code began to run (static initialisation, after loading).
const std::chrono::steady_clock::time_point kProgramStart = std::chrono::steady_clock::now();

int64_t wholeSeconds(std::chrono::nanoseconds d) {
  return std::chrono::round<std::chrono::seconds>(d).count();
}

}  // namespace

Result<void> Run(const config::Config& cfg, std::vector<std::string> args) {
  App app(cfg, state::State::New(), std::move(args));
  struct Closer {
    logging::Logger& log;
    ~Closer() { (void)log.Close(); }
  } closer{app.log};
  guard::SetVersion(cfg.Version());
  auto r = app.run();
  if (!r) {
    app.log.Error("the launcher could not start", "error", r.error().Message());
    return Fail(r);
  }
  return {};
}

App::App(const config::Config& cfg, state::State store, std::vector<std::string> args)
    : log(logging::Logger::New(cfg.LogFile(), logging::FallbackPath(), false)),
      cfg_(cfg),
      store_(std::move(store)),
      args_(std::move(args)),
      downloadLimit_(std::make_shared<updater::RateLimit>(cfg.MaxDownloadRate())) {
  store_.SetLogger(log);
  std::tie(runCtx_, endRun_) = Context::WithCancel(Context::Background());
}

App::~App() {
  // Whatever still runs stops now: the update, the start-up fetches, the watchdog.
  stopUpdate();
  if (endRun_) endRun_();
  tasks_.clear();  // joins
  ui::gfx::ReleaseSystemFonts();
  guard::SetReportHook(nullptr);
  ui::window::SetOnPanic(nullptr);
  ui::window::SetOnLayeredFailure(nullptr);
}

void App::post(std::function<void()> fn) {
  if (window_) window_->Post(std::move(fn));
}

void App::spawn(std::string name, std::function<void()> fn) {
  tasks_.push_back(guard::Spawn(log, std::move(name), std::move(fn)));
}

void App::after(std::chrono::milliseconds delay, std::string name, std::function<void()> fn) {
  spawn(std::move(name), [this, delay, fn = std::move(fn)]() mutable {
    if (!runCtx_.Wait(delay)) post(std::move(fn));
  });
}

void App::logHeartbeats() const {
  if (beats_.empty()) return;
  std::vector<std::chrono::nanoseconds> sorted = beats_;
  std::sort(sorted.begin(), sorted.end());
  auto at = [&](double q) {
    const size_t i = std::min(sorted.size() - 1, static_cast<size_t>(q * static_cast<double>(sorted.size())));
    return FormatDuration(std::chrono::round<std::chrono::microseconds>(sorted[i]));
  };
  log.Info("how quickly the interface answered the watchdog", "heartbeats", sorted.size(), "median", at(0.5), "p99",
           at(0.99), "slowest", FormatDuration(std::chrono::round<std::chrono::microseconds>(sorted.back())));
}

Result<void> App::run() {
  try {
    // SIGINT and SIGTERM close the window as its close control does. Blocked before any
    // other thread starts, so that every thread inherits the mask; one that comes before
    // the window exists closes it as soon as it does.
    platform::StopSignals signals([this](bool) {
      stopSignalled_.store(true);
      if (ui::window::Window* w = signalTarget_.load()) {
        w->Post([this] {
          log.Info("asked to stop by a signal");
          onExit();
        });
      }
    });
    struct Untarget {
      std::atomic<ui::window::Window*>& target;
      ~Untarget() { target.store(nullptr); }
    } untarget{signalTarget_};

    // Hooks first: failures on the interface thread and in tasks are reported.
    ui::window::SetOnPanic([this](const std::string& value, const std::string& stack) {
      guard::Report(log, "ui thread", value, stack);
    });
    ui::window::SetOnLayeredFailure([this](const Error& err, int width, int height, int dpi) {
      log.Warn("the layered-window compositor refused the frame; falling back to ordinary painting (the window "
               "will have square, opaque corners)",
               "error", err.Message(), "size", Sprintf("%dx%d", width, height), "dpi", dpi);
    });
    guard::SetReportHook([this](std::string_view, std::string_view) {
      post([this] { showError(text("app.unexpectedError")); });
    });

    logEnvironment();
    logUnknownSettings();
    auto texts = i18n::Load();
    if (!texts) return Fail(Errorf("loading translations: %w", texts.error()));
    texts_ = std::move(*texts);
    if (std::vector<std::string> carried = store_.Migrate(); !carried.empty()) {
      log.Info("carried settings over from the previous launcher", "settings", carried);
    }
    language_ = resolveLanguage();
    if (auto r = loadLayout(); !r) return Fail(r);
    loadFonts();
    log.Info("interface ready", "language", language_, "theme", theme_->Name(), "fonts", fonts_.Describe());
    if (cfg_.FileGuardEnabled()) {
      auto list = game::LoadGuardList(assets::Embedded());
      if (!list) return Fail(list);
      fileGuard_ = std::move(*list);
      log.Info("file guard armed", "patterns", fileGuard_->Files.size());
    }

    if (auto r = buildWindow(); !r) return Fail(r);
    signalTarget_.store(window_.get());
    if (stopSignalled_.load()) onExit();
    logDisplay();
    prepareLocalization();
    // Posted closures run once the first frame is on the screen, this one first: how long
    // the player waited for the window (and, for benchmarks, when on the monotonic clock).
    window_->Post([this] {
      const auto now = std::chrono::steady_clock::now();
      log.Info("the window is showing", "sinceStart",
               FormatDuration(std::chrono::round<std::chrono::milliseconds>(now - kProgramStart)), "monotonicNs",
               std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count());
    });

    spawn("watchdog", [this] {
      guard::Watchdog w;
      w.Post = [this](std::function<void()> fn) { post(std::move(fn)); };
      w.Interval = std::chrono::seconds(5);
      w.Threshold = std::chrono::seconds(30);
      w.OnStall = [this](std::chrono::nanoseconds since, const std::string& stacks) {
        log.Error("the UI thread has not responded; every task's stack follows (a machine that just woke from sleep "
                  "raises a false alarm, and a recovery record follows it)",
                  "unresponsiveFor", wholeSeconds(since));
        log.Error(stacks);
      };
      w.OnRecover = [this](std::chrono::nanoseconds since) {
        log.Warn("the UI thread is responding again", "stalledFor", wholeSeconds(since));
      };
      w.OnBeat = [this](std::chrono::nanoseconds roundTrip) { beats_.push_back(roundTrip); };
      w.Run(runCtx_);
    });
    spawn("fingerprint", [this] { logFingerprint(); });
    beginStartup();

    auto loop = window_->Run();
    // The window is closed: stop what runs, before anything it uses goes away.
    stopUpdate();
    endRun_();
    tasks_.clear();
    logHeartbeats();
    if (!loop) return Fail(loop);
    return {};
  } catch (...) {
    const std::string value = guard::CurrentExceptionText();
    guard::Record(log, "launcher", value, guard::Symbolize(guard::ThrownFrames()));
    return Fail(Errorf("internal error: %v", value));
  }
}

}  // namespace vxo::app
