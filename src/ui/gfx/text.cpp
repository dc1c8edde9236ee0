/*
 * Draws and measures text by taking the face for a size from the font set and leaving line breaks
 * and positions to text_layout. Drawing then goes over the placed lines one by one.
 */
#include "ui/gfx/text.h"

#include "ui/gfx/text_layout.h"

namespace vxo::ui::gfx {

TextStyle DefaultLabelStyle() {
  TextStyle s;
  s.Points = 8;
  s.Color = {255, 255, 255, 255};
  s.Shadow = Color{0, 0, 0, 0x80};
  s.Align = AlignCenter;
  return s;
}

void DrawTextWithFonts(RGBA& dst, const FontSet& fonts, std::string_view text, Rect rect, const TextStyle& style) {
  if (text.empty() || rect.Empty()) return;
  std::shared_ptr<const FontFace> face = fonts.Face(style.Points);
  for (const PlacedLine& line : placeLines(*face, text, rect, style)) {
    if (line.text.empty()) continue;
    // Faces take 1/64 pixel, so a baseline at x 10 becomes 640 and the shadow's offset of 64 is
    // one pixel.
    Point dot{line.dot.X * 64, line.dot.Y * 64};
    if (style.Shadow) face->Draw(dst, dot + Point{64, 64}, line.text, *style.Shadow);
    face->Draw(dst, dot, line.text, style.Color);
  }
}

int MeasureText(const FontSet& fonts, std::string_view text, double points) {
  return widthOf(*fonts.Face(points), text);
}

std::vector<std::string> WrapLines(const FontSet& fonts, std::string_view text, int width, double points) {
  return wrapText(*fonts.Face(points), text, width);
}

int LineHeight(const FontSet& fonts, double points) {
  FaceMetrics m = fonts.Face(points)->Metrics();
  // Rounded once, after adding: 11.16 + 3.31 gives 15, where rounding each part up would give 16.
  return toPixels(static_cast<int64_t>(m.Ascent) + m.Descent);
}

}  // namespace vxo::ui::gfx
