// What every kind of picture draws with: the state a control is drawn in, gradients,
// glows and shadows, and text turned into a coverage mask.
#pragma once

#include <string>
#include <string_view>

#include "raster.h"
#include "sources.h"
#include "ui/gfx/fonts.h"
#include "ui/gfx/text.h"

namespace vxo::artgen {

// The state of a control a picture shows. Disabled art is the normal art switched off
// (SwitchOff), so only the other states are drawn on their own.
enum class State { Normal, Hover, Disabled, Selected };

// "" → Normal, "hover", "disabled", "selected".
State StateOf(std::string_view suffix);

// Everything a picture is drawn with besides its own description.
struct Look {
  const Palette& pal;
  const gfx::FontSet& fonts;
  const Sources& src;
  std::string table;  // the language code, or "shared"

  const std::string& Text(std::string_view key) const { return src.Text(table, key); }
};

// Colour from `top` at y0 to `bottom` at y1, constant beyond.
inline auto Vertical(float y0, float y1, Col top, Col bottom) {
  return [=](float, float y) { return Mix(top, bottom, std::clamp((y - y0) / (y1 - y0), 0.f, 1.f)); };
}

// Colour from `inner` at c to `outer` at distance r and beyond; `power` shapes the fall.
inline auto Radial(Vec c, float r, Col inner, Col outer, float power = 1) {
  return [=](float x, float y) {
    const float d = std::sqrt((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y)) / r;
    return Mix(inner, outer, std::pow(std::clamp(d, 0.f, 1.f), power));
  };
}

// A soft light around `shape` in colour c (drawn under or over, as the caller orders).
void Glow(Layer& l, const Mask& shape, Col c, float radius, float strength);
// A soft shadow of `shape`, moved by dx, dy.
void Shadow(Layer& l, const Mask& shape, Col c, int dx, int dy, float blur);
// The look of a switched-off control: grey, darker and partly transparent.
Layer SwitchOff(const Layer& l);

// The largest size from `points` down to 60 % of it at which `text` fits `width`.
double FitPoints(const gfx::FontSet& fonts, std::string_view text, int width, double points);
// The coverage of `text` on a w × h picture, placed in `rect` (centred vertically) at
// the size that fits the rectangle's width.
Mask TextMask(const gfx::FontSet& fonts, std::string_view text, int w, int h, gfx::Rect rect, double points,
              gfx::Align align = gfx::AlignCenter);

// Text in a vertical gradient from `top` (the letters' top) to `bottom` with a
// one-pixel dark shadow.
void Lettering(Layer& l, const Mask& text, Col top, Col bottom, Col shadow);

}  // namespace vxo::artgen
