/*
 * Draws a stored text inside the label's rectangle, with the default fonts standing in when no set
 * was given. Hidden or empty labels draw nothing.
 */
#include "ui/widgets/label.h"

namespace vxo::ui::widgets {

Label::Label(gfx::Rect bounds, std::string text, gfx::TextStyle style, std::shared_ptr<const gfx::FontSet> fonts)
    : Base(bounds), text_(std::move(text)), style_(style), fonts_(std::move(fonts)) {}

void Label::Draw(gfx::Canvas& canvas) const {
  if (hidden_ || text_.empty()) return;
  auto fonts = fonts_ ? fonts_ : gfx::DefaultFonts();
  gfx::DrawTextWithFonts(canvas, *fonts, text_, bounds_, style_);
}

bool Label::SetText(std::string text) {
  // Compared before the move, because a moved-from string no longer has a dependable value.
  if (text == text_) return false;
  text_ = std::move(text);
  return true;
}

std::shared_ptr<Label> NewLabel(gfx::Rect bounds, std::string text, gfx::TextStyle style,
                                std::shared_ptr<const gfx::FontSet> fonts) {
  return std::make_shared<Label>(bounds, std::move(text), style, std::move(fonts));
}

}  // namespace vxo::ui::widgets
