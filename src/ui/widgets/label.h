// A line (or wrapped block) of text in a rectangle.
#pragma once

#include <memory>
#include <string>

#include "ui/gfx/fonts.h"
#include "ui/gfx/text.h"
#include "ui/widgets/base.h"

namespace vxo::ui::widgets {

class Label : public Base {
 public:
  Label(gfx::Rect bounds, std::string text, gfx::TextStyle style, std::shared_ptr<const gfx::FontSet> fonts);

  void Draw(gfx::Canvas& canvas) const override;
  // Stores the text; true when it differed.
  bool SetText(std::string text);
  const std::string& Text() const { return text_; }
  // An absent set draws with the default fonts.
  void SetFonts(std::shared_ptr<const gfx::FontSet> fonts) { fonts_ = std::move(fonts); }
  const gfx::TextStyle& Style() const { return style_; }

 private:
  std::string text_;
  gfx::TextStyle style_;
  std::shared_ptr<const gfx::FontSet> fonts_;
};

std::shared_ptr<Label> NewLabel(gfx::Rect bounds, std::string text, gfx::TextStyle style,
                                std::shared_ptr<const gfx::FontSet> fonts);

}  // namespace vxo::ui::widgets
