/*
 * Makes the message and question panels by the same steps: create the panel, link its callbacks to
 * the view's buttons, build the view, then put the text into the bound label. The keys run the
 * same callbacks as the buttons, so both ways of closing a panel act alike.
 */
#include "ui/views/message_panels.h"

namespace vxo::ui::views {

namespace {

// Runs a callback that may be empty; a copy, since it may remove the panel that holds it.
void Call(const std::function<void()>& fn) {
  if (auto cb = fn) cb();
}

}  // namespace

Result<std::shared_ptr<ErrorOverlay>> NewErrorOverlay(const PanelOptions& opts, std::string message,
                                                      gfx::Point origin) {
  auto p = std::make_shared<ErrorOverlay>();
  // Passes the callback's address, because it is still empty here; the caller sets it once the
  // panel is returned.
  const Actions actions = {{std::string(layout::ActionOK), &p->OnConfirm}};
  auto b = p->build(opts, layout::ViewError, origin, actions);
  if (!b) return Fail(b);
  p->message_ = b->Bound<widgets::Label>(layout::BindMessage);
  // A view without a bound label still builds and simply shows no text.
  if (p->message_) p->message_->SetText(std::move(message));
  return p;
}

bool ErrorOverlay::Key(int key, gfx::KeyModifiers) {
  if (key != gfx::vk::Return && key != gfx::vk::Escape) return false;
  Call(OnConfirm);
  return true;
}

Result<std::shared_ptr<ConfirmOverlay>> NewConfirmOverlay(const PanelOptions& opts, std::string message,
                                                          gfx::Point origin) {
  auto p = std::make_shared<ConfirmOverlay>();
  const Actions actions = {{std::string(layout::ActionYes), &p->OnYes}, {std::string(layout::ActionNo), &p->OnNo}};
  auto b = p->build(opts, layout::ViewConfirm, origin, actions);
  if (!b) return Fail(b);
  p->message_ = b->Bound<widgets::Label>(layout::BindMessage);
  if (p->message_) p->message_->SetText(std::move(message));
  return p;
}

bool ConfirmOverlay::Key(int key, gfx::KeyModifiers) {
  if (key != gfx::vk::Escape) return false;
  Call(OnNo);
  return true;
}

}  // namespace vxo::ui::views
