#include "ui/views/message_panels.h"

namespace vxo::ui::views {

namespace {

// Runs a callback that may be empty; a copy, since it may remove the panel that holds it.
void Call(const std::function<void()>& fn) {
  if (auto cb = fn) cb();
}

// The first button of the view, in document order, whose action is `action`.
std::shared_ptr<widgets::ImageButton> FirstWithAction(const layout::View& view, const Builder& b,
                                                      std::string_view action) {
  for (const layout::Element& e : view.Elements) {
    if (e.Action != action) continue;
    if (auto button = b.Named<widgets::ImageButton>(e.Name)) return button;
  }
  return nullptr;
}

}  // namespace

Result<std::shared_ptr<ErrorOverlay>> newMessage(const PanelOptions& opts, std::string_view view, std::string message,
                                                 std::string reference, gfx::Point origin) {
  auto p = std::make_shared<ErrorOverlay>();
  ErrorOverlay* self = p.get();  // the panel owns every widget whose click reaches it
  p->copyFn_ = [self] { self->copy(); };
  const Actions actions = {{std::string(layout::ActionOK), &p->OnConfirm},
                           {std::string(layout::ActionCopy), &p->copyFn_}};
  auto b = p->build(opts, view, origin, actions);
  if (!b) return Fail(b);
  p->message_ = b->Bound<widgets::Label>(layout::BindMessage);
  if (p->message_) p->message_->SetText(std::move(message));
  p->reference_ = std::move(reference);
  p->copyButton_ = FirstWithAction(opts.layout->Views.at(std::string(view)), *b, layout::ActionCopy);
  // Nothing to copy: the button would only mislead.
  if (p->copyButton_ && p->reference_.empty()) p->copyButton_->SetVisible(false);
  constexpr std::string_view kCopied = "button.copied";
  p->copied_ = opts.translate ? opts.translate(kCopied) : std::string(kCopied);
  return p;
}

Result<std::shared_ptr<ErrorOverlay>> NewErrorOverlay(const PanelOptions& opts, std::string message,
                                                      gfx::Point origin) {
  return newMessage(opts, layout::ViewError, std::move(message), {}, origin);
}

Result<std::shared_ptr<ErrorOverlay>> NewInfoOverlay(const PanelOptions& opts, std::string message,
                                                     std::string reference, gfx::Point origin) {
  if (!opts.layout) return Fail(Error("views: a layout is required"));
  return newMessage(opts, InfoView(*opts.layout), std::move(message), std::move(reference), origin);
}

std::string_view InfoView(const layout::Layout& doc) {
  return doc.Views.contains(std::string(layout::ViewInfo)) ? layout::ViewInfo : layout::ViewError;
}

bool ErrorOverlay::copy() {
  if (reference_.empty()) return false;
  if (auto cb = OnCopy) cb(reference_);
  if (copyButton_) copyButton_->SetCaptionText(copied_);
  return true;
}

bool ErrorOverlay::Key(int key, gfx::KeyModifiers mods) {
  if (focusKey(key, mods)) return true;
  if (key == gfx::vk::C && mods.Has(gfx::ModCtrl)) return copy();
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

bool ConfirmOverlay::Key(int key, gfx::KeyModifiers mods) {
  if (focusKey(key, mods)) return true;
  if (key != gfx::vk::Escape) return false;
  Call(OnNo);
  return true;
}

}  // namespace vxo::ui::views
