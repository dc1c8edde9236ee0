// The message and confirmation boxes every flow uses, links, and the keyboard shortcuts.
#include "app/controller.h"
#include "guard/guard.h"
#include "ui/gfx/input.h"
#include "ui/views/message_panels.h"

namespace vxo::app {

namespace views = ui::views;

void App::showError(const std::string& message, AfterOK after, const std::string& url) {
  const bool closeAfter = after == AfterOK::Close;
  if (message.empty()) return;
  log.Info("showing a message to the user", "message", message, "closeAfter", closeAfter);
  // Over the panel it concerns when one shows, else where the layout puts it.
  ui::gfx::Point origin = views::ErrorOriginOverMain(*layout_);
  if (auto [top, ok] = scene_->TopOverlayBounds(); ok) origin = views::ErrorOriginOver(*layout_, top.Min, top.Max);
  auto box = views::NewErrorOverlay(panelOptions(), message, origin);
  if (!box) {
    log.Error("could not build the message box", "error", box.error().Message(), "message", message);
    return;
  }
  views::ErrorOverlay* raw = box->get();
  (*box)->OnConfirm = [this, raw, closeAfter, url] {
    scene_->Remove(raw);
    if (!url.empty()) openURL(url);
    if (closeAfter) onExit();
  };
  scene_->PushOverlay(*box);
}

void App::showConfirm(const std::string& message, std::function<void()> onYes) {
  log.Info("asking the user to confirm", "message", message);
  auto box = views::NewConfirmOverlay(panelOptions(), message, views::ConfirmOriginOverMain(*layout_));
  if (!box) {
    log.Error("could not build the confirmation box", "error", box.error().Message(), "message", message);
    return;
  }
  views::ConfirmOverlay* raw = box->get();
  (*box)->OnYes = [this, raw, onYes = std::move(onYes)] {
    auto action = onYes;  // the box holding this callback goes away now
    scene_->Remove(raw);
    log.Info("the user confirmed");
    action();
  };
  (*box)->OnNo = [this, raw] {
    scene_->Remove(raw);
    log.Info("the user declined");
  };
  scene_->PushOverlay(*box);
}

void App::openURL(const std::string& url) const {
  if (url.empty()) return;
  log.Info("opening a link", "url", url);
  if (auto r = ui::window::ShellOpen(url); !r) {
    log.Warn("could not open the link", "url", url, "error", r.error().Message());
  }
}

void App::onShortcut(int key) {
  switch (key) {
    case ui::gfx::vk::Escape:
      onExit();
      return;
    case ui::gfx::vk::F8:
      // The network client is made on the start-up task: handed over only once it is.
      spawn("log upload", [this, client = networkReady_ ? client_.get() : nullptr] { uploadLog(client); });
      return;
    case ui::gfx::vk::F9:
      revealLog();
      return;
    default:
      return;
  }
}

}  // namespace vxo::app
