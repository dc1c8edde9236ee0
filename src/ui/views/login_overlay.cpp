#include "ui/views/login_overlay.h"

namespace vxo::ui::views {

namespace {
constexpr std::string_view kLoginButton = "login";  // the element name of the sign-in button
}  // namespace

Result<std::shared_ptr<LoginOverlay>> NewLoginOverlay(const PanelOptions& opts, const std::string& account) {
  auto p = std::make_shared<LoginOverlay>();
  LoginOverlay* self = p.get();  // the panel owns every widget whose click reaches it
  p->submit_ = [self] {
    if (!self->OnLogin) return;
    auto cb = self->OnLogin;
    cb(self->username_ ? self->username_->Text() : std::string(),
       self->password_ ? self->password_->Text() : std::string());
  };
  p->cancel_ = [self] {
    if (auto cb = self->OnCancel) cb();
  };
  const Actions actions = {{std::string(layout::ActionLogin), &p->submit_},
                           {std::string(layout::ActionLoginCancel), &p->cancel_}};
  auto b = p->build(opts, layout::ViewLogin, OverlayOffset(*opts.layout, layout::ViewLogin), actions);
  if (!b) return Fail(b);
  p->username_ = b->Bound<widgets::TextField>(layout::BindUsername);
  p->password_ = b->Bound<widgets::TextField>(layout::BindPassword);
  p->login_ = b->Named<widgets::ImageButton>(kLoginButton);
  p->slots_ = b->slots;
  for (size_t i = 0; i < p->slots_.size(); ++i) {
    const auto& row = p->slots_[i];
    if (!row) continue;
    const int index = static_cast<int>(i);
    for (auto [button, fn] : {std::pair{row->Name(), &LoginOverlay::OnQuickLogin},
                              std::pair{row->Edit(), &LoginOverlay::OnSlotEdit},
                              std::pair{row->Delete(), &LoginOverlay::OnSlotDelete}}) {
      button->OnClick = [self, fn, index] {
        if (auto cb = self->*fn) cb(index);
      };
    }
  }
  for (const auto& field : {p->username_, p->password_})
    if (field) field->SetMaxLength(kMaxCredential);
  // Enter in the account field (which submits nothing) moves on to the password.
  if (p->username_ && p->password_ && !p->username_->OnSubmit) {
    p->username_->OnSubmit = [self] { self->Focus(self->password_); };
  }
  if (p->username_) {
    p->username_->SetText(account);
    // The account is known: what is left to type is the password.
    p->Focus(!account.empty() && p->password_ ? std::shared_ptr<widgets::Interactive>(p->password_)
                                              : std::shared_ptr<widgets::Interactive>(p->username_));
  }
  return p;
}

bool LoginOverlay::Key(int key, gfx::KeyModifiers mods) {
  // While a request runs (or its cool-down lasts) the keyboard moves nowhere: Tab would
  // find only the close button, and Enter would then close the panel under the player.
  if (!enabled_ && (key == gfx::vk::Tab || key == gfx::vk::Return)) return true;
  if (focusKey(key, mods)) return true;
  if (key == gfx::vk::Escape) {
    cancel_();
    return true;
  }
  return Controls().Key(key, mods);
}

void LoginOverlay::SetEnabled(bool on) {
  enabled_ = on;
  for (const auto& w : {std::static_pointer_cast<widgets::Base>(login_), std::static_pointer_cast<widgets::Base>(username_),
                        std::static_pointer_cast<widgets::Base>(password_)}) {
    if (w) w->SetEnabled(on);
  }
  for (const auto& row : slots_)
    if (row) row->SetEnabled(on);
}

// Row i shows profile i, so the list needs an entry for every row that was built.
void LoginOverlay::SetSlots(const quicklogin::List& profiles) {
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i]) slots_[i]->Set(profiles[i]);
}

}  // namespace vxo::ui::views
