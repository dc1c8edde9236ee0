// Text on an image: one line or word-wrapped, aligned in a rectangle and centred
// vertically, with an optional one-pixel drop shadow. Measures are whole pixels.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/gfx/canvas.h"
#include "ui/gfx/fonts.h"
#include "ui/gfx/image.h"

namespace vxo::ui::gfx {

// Horizontal alignment; any other value draws as AlignLeft.
enum Align : int { AlignLeft = 0, AlignCenter = 1, AlignRight = 2 };

struct TextStyle {
  double Points = 0;                 // the size
  gfx::Color Color;                  // the text colour (premultiplied)
  std::optional<gfx::Color> Shadow;  // drawn one pixel right and down first
  gfx::Align Align = AlignLeft;
  bool Wrap = false;       // break into lines between words to fit the rectangle's width
  double LineSpacing = 0;  // times the natural line height; 0 or less: natural
};

// One line of a size, colour and alignment, without a shadow.
inline TextStyle PlainStyle(double points, Color color, Align align = AlignLeft) {
  TextStyle s;
  s.Points = points;
  s.Color = color;
  s.Align = align;
  return s;
}

// 8 points, white, shadow black at alpha 0x80, centred, one line.
TextStyle DefaultLabelStyle();

// Draws `text` into `rect` of `dst` (nothing for empty text or an empty rectangle).
// Without Wrap the text is one line (line breaks in it are not interpreted). The
// lines are centred vertically; glyphs are clipped only to the image.
void DrawTextWithFonts(RGBA& dst, const FontSet& fonts, std::string_view text, Rect rect, const TextStyle& style);
inline void DrawTextWithFonts(Canvas& dst, const FontSet& fonts, std::string_view text, Rect rect,
                              const TextStyle& style) {
  DrawTextWithFonts(dst.Image(), fonts, text, rect, style);
}

// The text's advance width in whole pixels, kerning included.
int MeasureText(const FontSet& fonts, std::string_view text, double points);

// The text broken into lines no wider than `width` where words allow: at every "\n",
// and between words; a word wider than `width` is cut between characters.
std::vector<std::string> WrapLines(const FontSet& fonts, std::string_view text, int width, double points);

// The natural line height in whole pixels: ascent plus descent, rounded up.
int LineHeight(const FontSet& fonts, double points);

}  // namespace vxo::ui::gfx
