// How text is broken into lines and where each line goes; shared by drawing and the
// measuring operations of text.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/gfx/fonts.h"
#include "ui/gfx/text.h"

namespace vxo::ui::gfx {

// 1/64 pixel to whole pixels, rounding up.
inline int toPixels(int64_t v) { return static_cast<int>((v + 63) >> 6); }

// The text's width in whole pixels.
inline int widthOf(const FontFace& face, std::string_view text) { return toPixels(face.Advance(text)); }

// Lines of at most `width` pixels: paragraphs at "\n", words at runs of white space,
// words wider than the width cut by longestPrefix. A width below 1 keeps the text whole.
std::vector<std::string> wrapText(const FontFace& face, std::string_view text, int width);

// The length in bytes of the longest prefix that ends between characters and is at
// most `width` pixels wide: 0 when even the first character is wider.
size_t longestPrefix(const FontFace& face, std::string_view text, int width);

// One line of text and its baseline origin in pixels.
struct PlacedLine {
  std::string text;
  Point dot;
};

// The lines of `text` in `rect` as DrawTextWithFonts draws them.
std::vector<PlacedLine> placeLines(const FontFace& face, std::string_view text, Rect rect, const TextStyle& style);

}  // namespace vxo::ui::gfx
