/*
 * Builds one profile row and switches it between empty and saved. New places the widgets by moving
 * the element's bounds to the row's origin, loads the art of both buttons, and ends in the same
 * Set that later changes go through, so the visibility rules live in one place.
 */
#include "ui/views/slot_row.h"

#include <algorithm>

#include "ui/views/builder.h"

namespace vxo::ui::views {

Result<std::shared_ptr<SlotRow>> SlotRow::New(const theme::Theme& theme, const layout::Element& e, gfx::Rect row,
                                              const gfx::FontBook& fonts) {
  const gfx::Rect iconAt = e.IconBounds.Offset(row.Min), buttonAt = e.ButtonBounds.Offset(row.Min);
  std::shared_ptr<SlotRow> r(new SlotRow(theme, ResolveStyle(e.Style), fonts.For(e.Style.Font)));

  for (auto [name, into] : {std::pair{"icon_edit", &r->edit_}, std::pair{"icon_delete", &r->del_}}) {
    layout::Element art;
    art.Image = name;
    auto loaded = LoadButtonArt(theme, art);
    if (!loaded) return Fail(loaded);
    *into = widgets::NewImageButton(buttonAt, loaded->normal, loaded->hover, loaded->disabled);
  }
  // The name spans from the icon's right edge to the button's left edge, the whole row high.
  const int a = iconAt.Max.X, b = buttonAt.Min.X;
  // Taking min and max keeps the corners in order even when the icon lies right of the button.
  r->name_ = widgets::NewImageButton(gfx::Rect{{std::min(a, b), row.Min.Y}, {std::max(a, b), row.Max.Y}}, nullptr,
                                     nullptr, nullptr);
  if (e.Style.HoverColor.Set()) r->name_->SetCaptionHoverColor(e.Style.HoverColor.Premultiplied());
  r->icon_ = std::make_shared<Picture>(nullptr, iconAt);
  // Comes last because Set uses all four widgets.
  r->Set(std::nullopt);
  return r;
}

void SlotRow::Set(const std::optional<quicklogin::Profile>& profile) {
  edit_->SetVisible(!profile);
  del_->SetVisible(profile.has_value());
  name_->SetVisible(profile.has_value());
  name_->SetCaption(profile ? profile->Name : std::string(), style_, fonts_);
  // Stays null for an empty row or when the theme has no such icon, which hides the picture below.
  widgets::Image img;
  if (profile) {
    auto found = theme_.Image("icon_class_" + profile->Icon);
    if (found) img = *found;
  }
  icon_->SetImage(img);
  icon_->SetVisible(img != nullptr);
}

void SlotRow::SetEnabled(bool on) {
  for (const auto& b : {name_, edit_, del_}) b->SetEnabled(on);
}

}  // namespace vxo::ui::views
