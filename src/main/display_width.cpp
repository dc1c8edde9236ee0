#include "main/display_width.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace vxo::launcher {
namespace {

struct Range {
  char32_t first, last;
};

// Combining marks, joiners and format characters.
constexpr Range kZero[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// East Asian wide and full-width characters, and emoji.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <size_t N>
bool in(const Range (&ranges)[N], char32_t c) {
  auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                             [](char32_t v, const Range& r) { return v < r.first; });
  return it != std::begin(ranges) && c <= std::prev(it)->last;
}

// Decodes the character at `pos`: its length in bytes (1 for an invalid byte) and
// its column count.
struct Char {
  size_t bytes;
  size_t columns;
};

Char next(std::string_view s, size_t pos) {
  auto b = static_cast<uint8_t>(s[pos]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || pos + len > s.size()) return {1, 1};
  char32_t c = len == 1 ? b : b & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) {
    auto cont = static_cast<uint8_t>(s[pos + i]);
    if ((cont & 0xC0) != 0x80) return {1, 1};
    c = (c << 6) | (cont & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {1, 1};  // overlong or no character
  if (c < 0x20 || (c >= 0x7F && c < 0xA0) || in(kZero, c)) return {len, 0};
  return {len, in(kWide, c) ? 2u : 1u};
}

}  // namespace

size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  for (size_t pos = 0; pos < text.size();) {
    Char c = next(text, pos);
    width += c.columns;
    pos += c.bytes;
  }
  return width;
}

std::string FitWidth(std::string_view text, size_t columns, std::string_view ellipsis) {
  if (DisplayWidth(text) <= columns) return std::string(text);
  size_t mark = DisplayWidth(ellipsis);
  if (mark > columns) return FitWidth(text, columns, "");
  size_t room = columns - mark, width = 0, pos = 0;
  while (pos < text.size()) {
    Char c = next(text, pos);
    if (width + c.columns > room) break;
    width += c.columns;
    pos += c.bytes;
  }
  // (Zero-width marks after the last character kept stay with it: they always fit.)
  while (pos > 0 && text[pos - 1] == ' ') --pos;  // no blank before the ellipsis
  return std::string(text.substr(0, pos)) + std::string(ellipsis);
}

}  // namespace vxo::launcher
