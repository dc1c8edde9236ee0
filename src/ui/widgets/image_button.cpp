#include "ui/widgets/image_button.h"

namespace vxo::ui::widgets {

ImageButton::ImageButton(gfx::Rect bounds, Image normal, Image hover, Image disabled)
    : Base(bounds), normal_(std::move(normal)), hover_(std::move(hover)), disabledArt_(std::move(disabled)) {}

const gfx::RGBA* ImageButton::Art() const {
  // Disabled outranks selected and hovered: without disabled art it falls back to the normal
  // picture, even for a selected button.
  if (disabled_) return (disabledArt_ ? disabledArt_ : normal_).get();
  if (selected_ && selectedArt_) return selectedArt_.get();
  if (hovered_ && hover_) return hover_.get();
  return normal_.get();
}

void ImageButton::Draw(gfx::Canvas& canvas) const {
  if (hidden_) return;
  if (const gfx::RGBA* art = Art()) canvas.DrawImageCentered(*art, bounds_);
  if (caption_.empty()) return;
  gfx::TextStyle style = captionStyle_;
  if (hovered_ && !disabled_ && captionHover_) style.Color = *captionHover_;
  auto fonts = captionFonts_ ? captionFonts_ : gfx::DefaultFonts();
  gfx::DrawTextWithFonts(canvas, *fonts, caption_, bounds_, style);
}

void ImageButton::Release(bool inside) {
  // Decided before the flag is cleared. A release outside clears it too, so a second release
  // without a new press cannot click.
  bool click = pressed_ && inside && !disabled_;
  pressed_ = false;
  // A copy is called: the callback may rebuild the view that owns the button.
  if (click && OnClick) {
    auto cb = OnClick;
    cb();
  }
}

void ImageButton::SetCaption(std::string text, gfx::TextStyle style, std::shared_ptr<const gfx::FontSet> fonts) {
  caption_ = std::move(text);
  captionStyle_ = style;
  captionFonts_ = std::move(fonts);
}

bool ImageButton::SetCaptionText(std::string text) {
  if (text == caption_) return false;
  caption_ = std::move(text);
  return true;
}

std::shared_ptr<ImageButton> NewImageButton(gfx::Rect bounds, Image normal, Image hover, Image disabled) {
  return std::make_shared<ImageButton>(bounds, std::move(normal), std::move(hover), std::move(disabled));
}

}  // namespace vxo::ui::widgets
