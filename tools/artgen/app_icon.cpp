/*
 * Paints the icon back to front into a single Layer: tile gradient, radial light, rim, letter and
 * star, each through its own mask. Shapes are placed by fractions of the size, so one drawing
 * serves them all. Below 24 pixels the glows and the star are left out.
 */
#include "app_icon.h"

#include "paint.h"
#include "shapes.h"

namespace vxo::artgen {

using namespace shape;

Layer DrawAppIcon(const Palette& p, int size) {
  const float s = static_cast<float>(size);
  const bool tiny = size < 24;
  Layer l(size, size);
  Mask tile(size, size);
  const float inset = tiny ? 0.5f : s * 0.03f;
  tile.Add(Box(inset, inset, s - inset, s - inset, s * 0.22f));
  l.FillWith(tile, Vertical(0, s, Mix(p.navy, p.teal, 0.45f), p.night));
  l.FillWith(tile, Radial({s * 0.5f, s * 0.45f}, s * 0.5f, WithAlpha(p.tealBright, 0.35f), WithAlpha(p.tealBright, 0)));
  Mask rim(size, size);
  rim.Add(Outline(Box(inset, inset, s - inset, s - inset, s * 0.22f), std::max(1.f, s * 0.04f)));
  l.FillWith(rim, Vertical(0, s, p.goldLight, p.goldDeep));

  // The "V": two arms meeting at the bottom, cut from one polygon.
  const auto P = [s](float u, float v) { return Vec{u * s, v * s}; };
  Mask vee(size, size);
  const float top = tiny ? 0.22f : 0.3f;
  vee.Add(Polygon({P(0.17f, top), P(0.37f, top), P(0.5f, 0.62f), P(0.63f, top), P(0.83f, top), P(0.5f, 0.84f)}));
  if (!tiny) Glow(l, vee, p.goldLight, s * 0.05f, 0.8f);
  // At 16 pixels the integer division gives 0, so the max keeps this at 1; at 256 it is 8.
  Shadow(l, vee, WithAlpha(p.ink, 0.7f), 0, std::max(1, size / 32), 0);
  l.FillWith(vee, Vertical(s * top, s * 0.84f, Lighter(p.goldLight, 0.4f), p.gold));
  if (!tiny) {
    Mask star(size, size);
    star.Add(Star(P(0.5f, 0.27f), 4, s * 0.09f, s * 0.028f));
    Glow(l, star, p.ivory, s * 0.03f, 1.0f);
    l.Fill(star, p.ivory);
  }
  return l;
}

}  // namespace vxo::artgen
