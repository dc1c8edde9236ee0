// The pictograms of the icons and class buttons, drawn as coverage masks in any square:
// globe, person, chat, wrench, cross, minus, pencil, bin, shield, sword, heal, star,
// coin, exclaim, info.
#pragma once

#include <string_view>

#include "base/error.h"
#include "raster.h"

namespace vxo::artgen {

// The square a pictogram fills: top-left corner and side, in pixels.
struct Frame {
  float x = 0, y = 0, s = 0;
  Vec P(float u, float v) const { return {x + u * s, y + v * s}; }
  // A length of `u` sides, never thinner than `min` pixels.
  float L(float u, float min = 0) const { return std::max(u * s, min); }
};

// The pictogram `name` in frame `f` of a w × h mask; an unknown name is an error.
[[nodiscard]] Result<Mask> Glyph(std::string_view name, int w, int h, Frame f);

}  // namespace vxo::artgen
