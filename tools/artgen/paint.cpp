/*
 * Provides the effects and lettering that the drawings share. Glow and Shadow paint into the layer
 * at once, so they are called before the shape that goes on top. Text passes through TextMask,
 * which sizes it with FitPoints, and is then coloured by Lettering.
 */
#include "paint.h"

namespace vxo::artgen {

State StateOf(std::string_view suffix) {
  if (suffix == "hover") return State::Hover;
  if (suffix == "disabled") return State::Disabled;
  if (suffix == "selected") return State::Selected;
  return State::Normal;
}

void Glow(Layer& l, const Mask& shape, Col c, float radius, float strength) {
  Mask soft = shape.Blurred(radius);
  // Blurring thins the coverage out; a strength above 1 makes up for that.
  soft.Scale(strength);
  l.Fill(soft, c);
}

void Shadow(Layer& l, const Mask& shape, Col c, int dx, int dy, float blur) {
  Mask soft = blur > 0 ? shape.Shifted(dx, dy).Blurred(blur) : shape.Shifted(dx, dy);
  l.Fill(soft, c);
}

Layer SwitchOff(const Layer& l) { return l.Switched(0.85f, 0.35f, 0.88f); }

// Shrinks in quarter points until the text fits or 60% is reached: 10 points stop at 6, even if
// the text is still too wide.
double FitPoints(const gfx::FontSet& fonts, std::string_view text, int width, double points) {
  double p = points;
  while (p > points * 0.6 && gfx::MeasureText(fonts, text, p) > width) p -= 0.25;
  return p;
}

Mask TextMask(const gfx::FontSet& fonts, std::string_view text, int w, int h, gfx::Rect rect, double points,
              gfx::Align align) {
  gfx::RGBA img = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, w, h));
  gfx::TextStyle style;
  style.Points = FitPoints(fonts, text, rect.Dx(), points);
  style.Color = {255, 255, 255, 255};
  style.Align = align;
  gfx::DrawTextWithFonts(img, fonts, text, rect, style);
  Mask m(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) m.Ref(x, y) = img.At(x, y).A / 255.f;
  return m;
}

void Lettering(Layer& l, const Mask& text, Col top, Col bottom, Col shadow) {
  // The gradient spans the letters themselves, not the box they were placed in.
  int y0 = text.H(), y1 = 0;
  // The range starts out empty, so a mask with no coverage above 0.1 leaves y1 below y0 and
  // nothing is painted.
  for (int y = 0; y < text.H(); ++y)
    for (int x = 0; x < text.W(); ++x)
      if (text.At(x, y) > 0.1f) y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
  if (y1 <= y0) return;
  Shadow(l, text, WithAlpha(shadow, shadow.a * 0.5f), 0, 1, 1.2f);
  Shadow(l, text, shadow, 1, 1, 0);
  l.FillWith(text, Vertical(static_cast<float>(y0), static_cast<float>(y1), top, bottom));
}

}  // namespace vxo::artgen
