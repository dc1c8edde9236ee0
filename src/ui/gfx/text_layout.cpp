/*
 * Breaks text into lines that fit a width and gives each line its baseline position. wrapText
 * splits at line breaks, wrapParagraph fills lines greedily with the words of one paragraph, and
 * longestPrefix finds where to cut a word that is too wide. placeLines takes those lines, or the
 * whole text as one line when wrapping is off, centres the block vertically and aligns each line
 * by its own width.
 */
#include "ui/gfx/text_layout.h"

#include "base/utf8.h"

namespace vxo::ui::gfx {
namespace {

// White space as Unicode defines it (the characters that separate words).
bool isSpace(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

// Returns views into `paragraph`, whose bytes must outlive them. `start` is npos between words, so
// a run of spaces yields no empty word.
std::vector<std::string_view> words(std::string_view paragraph) {
  std::vector<std::string_view> out;
  size_t start = std::string_view::npos;
  for (size_t at = 0; at < paragraph.size();) {
    utf8::Decoded d = utf8::Decode(paragraph.substr(at));
    bool space = isSpace(d.rune);
    if (space && start != std::string_view::npos) {
      out.push_back(paragraph.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = at;
    }
    at += d.size;
  }
  if (start != std::string_view::npos) out.push_back(paragraph.substr(start));
  return out;
}

void wrapParagraph(const FontFace& face, std::string_view paragraph, int width, std::vector<std::string>& lines) {
  std::vector<std::string_view> ws = words(paragraph);
  if (ws.empty()) {
    // A blank paragraph still takes a line, which keeps the gap in "one\n\ntwo".
    lines.emplace_back();
    return;
  }
  std::string line;
  for (std::string_view word : ws) {
    // Measured whole, because kerning and rounding up keep the widths of the parts from adding up.
    std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
    if (widthOf(face, candidate) <= width) {
      line = std::move(candidate);
      continue;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    std::string_view rest = word;
    while (widthOf(face, rest) > width) {
      size_t cut = longestPrefix(face, rest, width);
      // Not even one character fits: the rest stays whole on a line that is too wide, since
      // cutting nothing would loop forever.
      if (cut == 0) break;
      lines.emplace_back(rest.substr(0, cut));
      rest.remove_prefix(cut);
    }
    // The last piece stays open for the next words: at 10 px a character and width 35, "abcdefghij
    // k" ends in "j k".
    line = std::string(rest);
  }
  if (!line.empty()) lines.push_back(std::move(line));
}

}  // namespace

std::vector<std::string> wrapText(const FontFace& face, std::string_view text, int width) {
  if (width < 1) return {std::string(text)};
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    size_t nl = text.find('\n', start);
    wrapParagraph(face, text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start), width,
                  lines);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

size_t longestPrefix(const FontFace& face, std::string_view text, int width) {
  // Widths grow with each character, so the first prefix that does not fit ends the
  // search; words are short, and each cut measures its own characters only once.
  size_t best = 0;
  for (size_t at = 0; at < text.size();) {
    at += utf8::Decode(text.substr(at)).size;
    if (widthOf(face, text.substr(0, at)) > width) break;
    best = at;
  }
  return best;
}

std::vector<PlacedLine> placeLines(const FontFace& face, std::string_view text, Rect rect, const TextStyle& style) {
  FaceMetrics m = face.Metrics();
  std::vector<std::string> lines = style.Wrap ? wrapText(face, text, rect.Dx()) : std::vector{std::string(text)};
  int lineHeight = toPixels(static_cast<int64_t>(m.Ascent) + m.Descent);
  if (style.LineSpacing > 0) lineHeight = static_cast<int>(lineHeight * style.LineSpacing);
  // The offset is negative when the lines are taller than the rectangle: three of 16 px in 40 px
  // start 4 px above its top.
  int y = rect.Min.Y + (rect.Dy() - static_cast<int>(lines.size()) * lineHeight) / 2 + toPixels(m.Ascent);

  std::vector<PlacedLine> placed;
  placed.reserve(lines.size());
  for (std::string& line : lines) {
    int w = widthOf(face, line);
    int x = rect.Min.X;
    if (style.Align == AlignCenter) x = rect.Min.X + (rect.Dx() - w) / 2;
    if (style.Align == AlignRight) x = rect.Max.X - w;
    placed.push_back({std::move(line), {x, y}});
    y += lineHeight;
  }
  return placed;
}

}  // namespace vxo::ui::gfx
