// Sending the log to support (F8) and showing it in its folder (F9).
#include "app/controller.h"
#include "app/log_upload.h"
#include "base/filepath.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "ui/views/message_panels.h"

namespace vxo::app {

using namespace std::chrono_literals;

namespace {

constexpr auto kUploadInterval = 60s;
constexpr auto kUploadDeadline = 30s;

}  // namespace

void App::uploadLog(netclient::Client* client) {
  // Nothing can be sent yet: the player is told so, and the press does not count
  // against the once-a-minute allowance.
  if (!client) {
    log.Warn("the log cannot be sent before the network is set up");
    post([this] { showError(text("log.networkNotReady")); });
    return;
  }
  std::optional<std::chrono::steady_clock::duration> tooSoon;
  {
    std::lock_guard lock(logUploadMu_);
    const auto now = std::chrono::steady_clock::now();
    if (lastLogUpload_ && now - *lastLogUpload_ < kUploadInterval) {
      tooSoon = now - *lastLogUpload_;
    } else {
      lastLogUpload_ = now;
    }
  }
  if (tooSoon) {
    log.Warn("the log was sent too recently", "elapsed", logging::Elapsed(*tooSoon));
    post([this] { showError(text("log.uploadTooFrequent")); });
    return;
  }
  auto id = sendLog(*client);
  if (!id) {
    log.Error("could not send the log to support", "error", id.error().Message());
    post([this] { showError(text("log.uploadFailed")); });
    return;
  }
  log.Info("the log was sent to support", "id", *id);
  post([this, id = *id] { showInformation(t("log.uploadSucceeded", id), std::to_string(id)); });
}

void App::showInformation(const std::string& message, const std::string& reference) {
  log.Info("showing a message to the user", "message", message, "closeAfter", false);
  ui::gfx::Point origin = ui::views::InfoOriginOverMain(*layout_);
  if (auto [top, ok] = scene_->TopOverlayBounds(); ok) origin = ui::views::InfoOriginOver(*layout_, top.Min, top.Max);
  auto box = ui::views::NewInfoOverlay(panelOptions(), message, reference, origin);
  if (!box) {
    log.Error("could not build the message box", "error", box.error().Message(), "message", message);
    return;
  }
  ui::views::ErrorOverlay* raw = box->get();
  (*box)->OnConfirm = [this, raw] { scene_->Remove(raw); };
  (*box)->OnCopy = [this](const std::string& text) {
    if (window_) window_->WriteClipboardText(text);
  };
  scene_->PushOverlay(*box);
}

Result<int64_t> App::sendLog(netclient::Client& client) {
  const std::string endpoint = cfg_.LogUploadEndpoint();
  if (endpoint.empty()) return Fail(Error("no log upload endpoint is configured"));
  const std::string path = log.Path();
  if (path.empty()) return Fail(Error("there is no log file to send"));
  auto content = platform::ReadFile(path);
  if (!content) return Fail(Errorf("reading the log: %w", content.error()));
  auto [ctx, release] = Context::WithTimeout(runCtx_, kUploadDeadline);
  auto id = PostLog(client, ctx, endpoint, filepath::Base(path), *content);
  release();
  return id;
}

void App::revealLog() {
  const std::string path = log.Path();
  if (path.empty()) {
    log.Warn("there is no log file to reveal");
    return;
  }
  log.Info("revealing the log file", "path", path);
  // Runs as a task so that a slow file manager does not freeze the window.
  spawn("reveal log", [this, path] {
    if (auto r = platform::RevealInFileManager(path); !r) log.Warn("could not open Explorer", "error", r.error().Message());
  });
}

}  // namespace vxo::app
