// The sign-in panel: account and password fields, the sign-in button, the five Quick
// Login rows and a close button.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "quicklogin/profile.h"
#include "ui/views/panel.h"
#include "ui/views/slot_row.h"
#include "ui/widgets/text_field.h"

namespace vxo::ui::views {

class LoginOverlay final : public Panel {
 public:
  // The texts exactly as typed.
  std::function<void(const std::string& account, const std::string& password)> OnLogin;
  std::function<void()> OnCancel;
  // A row's index, 0 to 4.
  std::function<void(int row)> OnQuickLogin, OnSlotEdit, OnSlotDelete;

  // Tab and Shift+Tab step through the fields and buttons, Escape calls OnCancel, other
  // keys go to the field (Enter in the account field moves on to the password). While
  // the panel is off, Tab and Enter do nothing.
  bool Key(int key, gfx::KeyModifiers mods) override;
  // Off while a sign-in request runs: the button, both fields and every row's buttons.
  void SetEnabled(bool on);
  void SetSlots(const quicklogin::List& profiles);

  const std::shared_ptr<widgets::TextField>& Username() const { return username_; }
  const std::shared_ptr<widgets::TextField>& Password() const { return password_; }
  const std::shared_ptr<widgets::ImageButton>& LoginButton() const { return login_; }
  const std::shared_ptr<SlotRow>& Row(size_t i) const { return slots_.at(i); }

 private:
  friend Result<std::shared_ptr<LoginOverlay>> NewLoginOverlay(const PanelOptions&, const std::string&);

  std::shared_ptr<widgets::TextField> username_, password_;
  std::shared_ptr<widgets::ImageButton> login_;
  std::array<std::shared_ptr<SlotRow>, SlotRow::kSlots> slots_;
  std::function<void()> submit_, cancel_;
  bool enabled_ = true;
};

// The "login" view at its position, the account field holding `account`; the password
// field is focused when `account` is not empty, else the account field. Both fields take
// at most 15 characters.
[[nodiscard]] Result<std::shared_ptr<LoginOverlay>> NewLoginOverlay(const PanelOptions& opts,
                                                                    const std::string& account);

}  // namespace vxo::ui::views
