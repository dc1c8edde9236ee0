/*
 * Builds two panels from their layout views and keeps their submit buttons in step with the input.
 * Each factory sets the functions that the view's actions call, has build create the widgets, then
 * looks up the ones it needs and ends with a refresh. After that a field change or an icon pick
 * leads to refresh, which switches the submit button, and the submit function checks that button
 * before it calls the owner's callback. A widget the view lacks is a null pointer, tested before
 * use.
 */
#include "ui/views/quicklogin_overlay.h"

#include "quicklogin/profile.h"

namespace vxo::ui::views {

namespace {

constexpr int kMaxProfileName = 16;  // characters

// The first button of the view, in document order, whose action is `action`.
std::shared_ptr<widgets::ImageButton> FirstWithAction(const PanelOptions& opts, std::string_view view,
                                                      const Builder& b, std::string_view action) {
  // at() throws for a view the layout lacks, so both callers come here only after build has
  // succeeded.
  for (const layout::Element& e : opts.layout->Views.at(std::string(view)).Elements) {
    if (e.Action != action) continue;
    if (auto button = b.Named<widgets::ImageButton>(e.Name)) return button;
  }
  return nullptr;
}

}  // namespace

Result<std::shared_ptr<QuickLoginOverlay>> NewQuickLoginOverlay(const PanelOptions& opts) {
  auto p = std::make_shared<QuickLoginOverlay>();
  QuickLoginOverlay* self = p.get();  // the panel owns every widget whose click reaches it
  // The state of the button is the one gate for saving, however this function is reached. The
  // callback is copied first, so a handler that assigns a new OnSave does not destroy the function
  // being run.
  p->saveFn_ = [self] {
    if (!self->save_ || !self->save_->Enabled() || !self->OnSave) return;
    auto cb = self->OnSave;
    cb(self->account_ ? self->account_->Text() : std::string(),
       self->password_ ? self->password_->Text() : std::string(), self->icon_);
  };
  p->cancelFn_ = [self] {
    if (auto cb = self->OnCancel) cb();
  };
  // The table holds addresses of the panel's own members, so both functions have to be set on the
  // panel and not on locals of this factory.
  const Actions actions = {{std::string(layout::ActionQuickLoginSave), &p->saveFn_},
                           {std::string(layout::ActionQuickLoginCancel), &p->cancelFn_}};
  auto b = p->build(opts, layout::ViewQuickLogin, OverlayOffset(*opts.layout, layout::ViewQuickLogin), actions,
                    [self](const std::string& icon) { self->PickIcon(icon); });
  if (!b) return Fail(b);
  p->account_ = b->Bound<widgets::TextField>(layout::BindUsername);
  p->password_ = b->Bound<widgets::TextField>(layout::BindPassword);
  p->save_ = FirstWithAction(opts, layout::ViewQuickLogin, *b, layout::ActionQuickLoginSave);
  p->icons_ = b->iconButtons;
  p->hint_ = b->Bound<widgets::Label>(layout::BindHint);
  p->translate_ = opts.translate;
  for (const auto& field : {p->account_, p->password_}) {
    if (!field) continue;
    field->SetMaxLength(kMaxCredential);
    field->OnChange = [self] { self->refresh(); };
  }
  // Enter in the account field (which submits nothing) moves on to the password.
  if (p->account_ && p->password_ && !p->account_->OnSubmit) {
    p->account_->OnSubmit = [self] { self->Focus(self->password_); };
  }
  if (p->account_) p->Focus(p->account_);
  // Sets the starting state: with both fields empty, Save is off and the hint asks for the
  // account.
  p->refresh();
  return p;
}

// A name that matches no button, such as an empty one, leaves every icon unselected.
void QuickLoginOverlay::PickIcon(const std::string& icon) {
  icon_ = icon;
  for (const auto& [name, button] : icons_) button->SetSelected(name == icon);
  refresh();
}

// The first failing check wins: "player" with "12345" gives the password hint even when no icon is
// chosen. A missing field counts as invalid, so Save then stays off.
std::string_view QuickLoginOverlay::SaveHint() const {
  if (!account_ || !quicklogin::ValidCredential(account_->Text())) return "quickLogin.hintAccount";
  if (!password_ || !quicklogin::ValidCredential(password_->Text())) return "quickLogin.hintPassword";
  if (!quicklogin::Valid(icon_)) return "quickLogin.hintClass";
  return {};
}

void QuickLoginOverlay::refresh() {
  const std::string_view hint = SaveHint();
  if (save_) save_->SetEnabled(hint.empty());
  // Without a translator the message key itself is shown.
  if (hint_) hint_->SetText(hint.empty() ? std::string() : translate_ ? translate_(hint) : std::string(hint));
}

// focusKey comes first, and Escape is handled before the controls see it. Escape counts as handled
// even when no OnCancel is set.
bool QuickLoginOverlay::Key(int key, gfx::KeyModifiers mods) {
  if (focusKey(key, mods)) return true;
  if (key == gfx::vk::Escape) {
    cancelFn_();
    return true;
  }
  return Controls().Key(key, mods);
}

Result<std::shared_ptr<ProfileOverlay>> NewProfileOverlay(const PanelOptions& opts) {
  auto p = std::make_shared<ProfileOverlay>();
  ProfileOverlay* self = p.get();
  // An empty name confirms nothing, because refresh has turned the button off by then.
  p->confirmFn_ = [self] {
    if (!self->confirm_ || !self->confirm_->Enabled() || !self->OnConfirm) return;
    auto cb = self->OnConfirm;
    cb(self->name_ ? self->name_->Text() : std::string());
  };
  p->cancelFn_ = [self] {
    if (auto cb = self->OnCancel) cb();
  };
  const Actions actions = {{std::string(layout::ActionProfileConfirm), &p->confirmFn_},
                           {std::string(layout::ActionProfileCancel), &p->cancelFn_}};
  auto b = p->build(opts, layout::ViewProfile, OverlayOffset(*opts.layout, layout::ViewProfile), actions);
  if (!b) return Fail(b);
  p->name_ = b->Bound<widgets::TextField>(layout::BindProfileName);
  p->confirm_ = FirstWithAction(opts, layout::ViewProfile, *b, layout::ActionProfileConfirm);
  if (p->name_) {
    p->name_->SetMaxLength(kMaxProfileName);
    p->name_->OnChange = [self] { self->refresh(); };
    p->Focus(p->name_);
  }
  p->refresh();
  return p;
}

// A view without a name field can never confirm.
void ProfileOverlay::refresh() {
  if (confirm_) confirm_->SetEnabled(name_ && quicklogin::ValidName(name_->Text()));
}

bool ProfileOverlay::Key(int key, gfx::KeyModifiers mods) {
  if (focusKey(key, mods)) return true;
  if (key == gfx::vk::Escape) {
    cancelFn_();
    return true;
  }
  return Controls().Key(key, mods);
}

}  // namespace vxo::ui::views
