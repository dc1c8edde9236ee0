// The Quick Login editor (account, password and a class icon for a new saved profile)
// and the profile name panel that follows it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ui/views/panel.h"
#include "ui/widgets/label.h"
#include "ui/widgets/text_field.h"

namespace vxo::ui::views {

// Saving is allowed when the account and the password have 6 to 15 characters each and
// one of the five class icons is chosen; both fields take at most 15. While saving is
// not allowed, the label bound to "hint" (when the view has one) says what is missing.
class QuickLoginOverlay final : public Panel {
 public:
  std::function<void(const std::string& account, const std::string& password, const std::string& icon)> OnSave;
  std::function<void()> OnCancel;

  // Tab and Shift+Tab step through the fields and buttons, Escape calls OnCancel, other
  // keys go to the field (Enter in the account field moves on to the password).
  bool Key(int key, gfx::KeyModifiers mods) override;
  // The message key of what keeps Save off (the account, then the password, then the
  // class); empty when saving is allowed.
  std::string_view SaveHint() const;
  const std::shared_ptr<widgets::Label>& Hint() const { return hint_; }
  // Chooses a class icon: its button alone shows as selected.
  void PickIcon(const std::string& icon);
  const std::string& Icon() const { return icon_; }

  const std::shared_ptr<widgets::TextField>& Account() const { return account_; }
  const std::shared_ptr<widgets::TextField>& Password() const { return password_; }
  const std::shared_ptr<widgets::ImageButton>& SaveButton() const { return save_; }
  const std::map<std::string, std::shared_ptr<widgets::ImageButton>, std::less<>>& IconButtons() const { return icons_; }

 private:
  friend Result<std::shared_ptr<QuickLoginOverlay>> NewQuickLoginOverlay(const PanelOptions&);
  void refresh();

  std::shared_ptr<widgets::TextField> account_, password_;
  std::shared_ptr<widgets::ImageButton> save_;
  std::map<std::string, std::shared_ptr<widgets::ImageButton>, std::less<>> icons_;
  std::shared_ptr<widgets::Label> hint_;
  Translate translate_;
  std::string icon_;
  std::function<void()> saveFn_, cancelFn_;
};

// Confirming is allowed when the name has 1 to 16 characters; the field takes no more.
class ProfileOverlay final : public Panel {
 public:
  std::function<void(const std::string& name)> OnConfirm;
  std::function<void()> OnCancel;

  // Tab and Shift+Tab step between the field and the buttons, Escape calls OnCancel,
  // other keys go to the field.
  bool Key(int key, gfx::KeyModifiers mods) override;

  const std::shared_ptr<widgets::TextField>& Name() const { return name_; }
  const std::shared_ptr<widgets::ImageButton>& ConfirmButton() const { return confirm_; }

 private:
  friend Result<std::shared_ptr<ProfileOverlay>> NewProfileOverlay(const PanelOptions&);
  void refresh();

  std::shared_ptr<widgets::TextField> name_;
  std::shared_ptr<widgets::ImageButton> confirm_;
  std::function<void()> confirmFn_, cancelFn_;
};

// The "quickLogin" and "profile" views at their positions, the first field focused.
[[nodiscard]] Result<std::shared_ptr<QuickLoginOverlay>> NewQuickLoginOverlay(const PanelOptions& opts);
[[nodiscard]] Result<std::shared_ptr<ProfileOverlay>> NewProfileOverlay(const PanelOptions& opts);

}  // namespace vxo::ui::views
