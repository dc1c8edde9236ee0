// Drawing of the text field: a dim backdrop, the text (or dots) cut off at the field's
// inner edge, the selection behind it and the caret.
#include "ui/widgets/text_field.h"

#include <algorithm>

#include "base/utf8.h"
#include "ui/gfx/fonts.h"

namespace vxo::ui::widgets {

namespace {

constexpr double kPoints = 10;
constexpr int kInset = 6;
constexpr gfx::Color kBackdrop{0x00, 0x00, 0x00, 0x40};
constexpr gfx::Color kWhite{0xFF, 0xFF, 0xFF, 0xFF};

// RGBA 0x3A, 0x7A, 0xC7 at alpha 0xA0, premultiplied.
constexpr uint8_t premul(int v, int a) { return static_cast<uint8_t>((v * a + 127) / 255); }
constexpr gfx::Color kSelection{premul(0x3A, 0xA0), premul(0x7A, 0xA0), premul(0xC7, 0xA0), 0xA0};

}  // namespace

std::string TextField::shown(size_t upTo) const {
  std::string out;
  upTo = std::min(upTo, runes_.size());
  for (size_t i = 0; i < upTo; ++i) utf8::Append(out, password_ ? U'\u25CF' : runes_[i]);
  return out;
}

void TextField::Draw(gfx::Canvas& canvas) const {
  if (hidden_) return;
  canvas.FillRect(bounds_, kBackdrop);
  gfx::Rect area{{bounds_.Min.X + kInset, bounds_.Min.Y}, {bounds_.Max.X - kInset, bounds_.Max.Y}};
  auto fonts = gfx::DefaultFonts();
  auto widthTo = [&](int n) { return gfx::MeasureText(*fonts, shown(static_cast<size_t>(n)), kPoints); };

  std::string text = shown(runes_.size());
  int width = gfx::MeasureText(*fonts, text, kPoints);
  int left = area.Min.X;
  if (width < area.Dx()) {
    if (align_ == gfx::AlignCenter) left += (area.Dx() - width) / 2;
    if (align_ == gfx::AlignRight) left = area.Max.X - width;
  }

  if (hasSelection()) {
    int lo = std::min(selStart_, caret_), hi = std::max(selStart_, caret_);
    canvas.FillRect({{left + widthTo(lo), area.Min.Y + 2}, {left + widthTo(hi), area.Max.Y - 2}}, kSelection);
  }

  if (!text.empty() && !area.Empty()) {
    // Text drawing clips only to the image: draw into the area alone, then composite.
    gfx::Canvas layer(gfx::RGBA::New(area));
    gfx::DrawTextWithFonts(layer, *fonts, text, {{left, area.Min.Y}, area.Max}, gfx::PlainStyle(kPoints, kWhite));
    canvas.DrawImage(layer.Image(), area.Min.X, area.Min.Y);
  }

  if (focused_ && blinkOn_)
    canvas.FillRect({{left + widthTo(caret_), area.Min.Y + 3}, {left + widthTo(caret_) + 1, area.Max.Y - 3}}, kWhite);
}

}  // namespace vxo::ui::widgets
