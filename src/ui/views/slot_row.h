// One Quick Login row of the sign-in panel: the saved profile's class icon, its name as
// a button that signs in with it, and an edit button (empty row) or a delete button
// (saved row) in the same place.
#pragma once

#include <memory>
#include <optional>

#include "base/error.h"
#include "quicklogin/profile.h"
#include "ui/gfx/fonts.h"
#include "ui/layout/layout.h"
#include "ui/theme/theme.h"
#include "ui/views/picture.h"
#include "ui/widgets/image_button.h"

namespace vxo::ui::views {

class SlotRow {
 public:
  static constexpr size_t kSlots = quicklogin::kSlots;

  // The row of the "quickLoginSlot" element `e`, whose bounds `row` are already in scene
  // pixels. Fails when the theme lacks "icon_edit" or "icon_delete". The row starts empty.
  [[nodiscard]] static Result<std::shared_ptr<SlotRow>> New(const theme::Theme& theme, const layout::Element& e,
                                                            gfx::Rect row, const gfx::FontBook& fonts);

  // Empty (none) or showing the profile: its name, and its class icon when the theme has
  // "icon_class_" + the icon.
  void Set(const std::optional<quicklogin::Profile>& profile);
  // The sign-in panel turns the three buttons on and off together.
  void SetEnabled(bool on);

  const std::shared_ptr<Picture>& Icon() const { return icon_; }
  const std::shared_ptr<widgets::ImageButton>& Name() const { return name_; }
  const std::shared_ptr<widgets::ImageButton>& Edit() const { return edit_; }
  const std::shared_ptr<widgets::ImageButton>& Delete() const { return del_; }

 private:
  SlotRow(theme::Theme theme, gfx::TextStyle style, std::shared_ptr<const gfx::FontSet> fonts)
      : theme_(std::move(theme)), style_(style), fonts_(std::move(fonts)) {}

  theme::Theme theme_;
  gfx::TextStyle style_;
  std::shared_ptr<const gfx::FontSet> fonts_;
  std::shared_ptr<Picture> icon_;
  std::shared_ptr<widgets::ImageButton> name_, edit_, del_;
};

}  // namespace vxo::ui::views
