// A button drawn from art for its states (normal, hover, disabled, selected), with an
// optional caption over the art and a tooltip.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/gfx/fonts.h"
#include "ui/gfx/text.h"
#include "ui/widgets/base.h"

namespace vxo::ui::widgets {

class ImageButton : public Base, public TooltipSource {
 public:
  ImageButton(gfx::Rect bounds, Image normal, Image hover, Image disabled);

  void Draw(gfx::Canvas& canvas) const override;
  gfx::Cursor Cursor() const override { return disabled_ ? gfx::CursorArrow : gfx::CursorHand; }
  // Clicks when the button was pressed, the release is inside and it is enabled.
  void Release(bool inside) override;

  void SetCaption(std::string text, gfx::TextStyle style, std::shared_ptr<const gfx::FontSet> fonts);
  // Another caption text in the same style; true when it differed.
  bool SetCaptionText(std::string text);
  const std::string& Caption() const { return caption_; }
  // The caption's colour while hovered and enabled.
  void SetCaptionHoverColor(gfx::Color c) { captionHover_ = c; }
  void SetSelectedImage(Image img) { selectedArt_ = std::move(img); }
  void SetSelected(bool on) { selected_ = on; }
  bool Selected() const { return selected_; }
  void SetTooltip(std::string text) { tooltip_ = std::move(text); }
  std::string Tooltip() const override { return tooltip_; }

  // The art the button shows in its present state (null when it has none).
  const gfx::RGBA* Art() const;

  std::function<void()> OnClick;

 private:
  Image normal_, hover_, disabledArt_, selectedArt_;
  bool selected_ = false;
  std::string caption_;
  gfx::TextStyle captionStyle_;
  std::shared_ptr<const gfx::FontSet> captionFonts_;
  std::optional<gfx::Color> captionHover_;
  std::string tooltip_;
};

// `hover` and `disabled` may be null.
std::shared_ptr<ImageButton> NewImageButton(gfx::Rect bounds, Image normal, Image hover, Image disabled);

}  // namespace vxo::ui::widgets
