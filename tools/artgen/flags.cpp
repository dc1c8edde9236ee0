/*
 * Paints a flag from plain shapes and finishes it as a small badge. DrawFlag finds the pattern of
 * the language in look.table, and crosses or stripes paints it on a layer of its own. That cloth
 * is clipped and lit, then laid over its glow and shadow, and the rim goes on last. A language
 * without a pattern, or an unknown pattern, is an error.
 */
#include "flags.h"

#include "base/fmt.h"
#include "shapes.h"

namespace vxo::artgen {
namespace {

using namespace shape;

// Flags keep their own colours, whatever the palette.
constexpr Col kWhite{0.97f, 0.97f, 0.97f, 1};
constexpr Col kBlue{0.11f, 0.24f, 0.50f, 1};
constexpr Col kBandBlue{0.10f, 0.34f, 0.66f, 1};
constexpr Col kRed{0.80f, 0.13f, 0.15f, 1};

void crosses(Layer& l, float x0, float y0, float x1, float y1) {
  // Widths are in eighteenths of the height: at a height of 18, k is 1, the white upright cross is
  // 6 pixels wide and the red one on it 3.4.
  const float h = y1 - y0, k = h / 18;
  Mask field(l.W(), l.H());
  field.Add(Box(x0, y0, x1, y1));
  l.Fill(field, kBlue);
  const Vec a{x0, y0}, b{x1, y1}, c{x1, y0}, d{x0, y1};
  Mask diag(l.W(), l.H());
  // Lines this wide spill past the corners they run to, hence the intersection with the field.
  diag.Add(Line(a, b, 3.6f * k)).Add(Line(c, d, 3.6f * k));
  l.Fill(diag.Intersect(field), kWhite);
  Mask red(l.W(), l.H());
  red.Add(Line(a, b, 1.3f * k)).Add(Line(c, d, 1.3f * k));
  l.Fill(red.Intersect(field), kRed);
  const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  Mask upright(l.W(), l.H());
  upright.Add(Box(cx - 3 * k, y0, cx + 3 * k, y1)).Add(Box(x0, cy - 3 * k, x1, cy + 3 * k));
  l.Fill(upright, kWhite);
  Mask inner(l.W(), l.H());
  inner.Add(Box(cx - 1.7f * k, y0, cx + 1.7f * k, y1)).Add(Box(x0, cy - 1.7f * k, x1, cy + 1.7f * k));
  l.Fill(inner, kRed);
}

void stripes(Layer& l, float x0, float y0, float x1, float y1) {
  const float third = (y1 - y0) / 3;
  const Col bands[3] = {kWhite, kBandBlue, kRed};
  for (int i = 0; i < 3; ++i) {
    Mask band(l.W(), l.H());
    // Neighbouring bands compute their common edge with the same expression, so they meet even
    // when the height does not divide by three.
    band.Add(Box(x0, y0 + third * static_cast<float>(i), x1, y0 + third * static_cast<float>(i + 1)));
    l.Fill(band, bands[i]);
  }
}

}  // namespace

Result<Layer> DrawFlag(const Look& look, const ImageSpec& spec, State state) {
  const Palette& p = look.pal;
  auto it = spec.patterns.find(look.table);
  if (it == spec.patterns.end()) return Fail(Errorf("%q: no pattern for %q", spec.name, look.table));
  const int w = spec.width, h = spec.height;
  const float x0 = 2, y0 = 2, x1 = static_cast<float>(w) - 2, y1 = static_cast<float>(h) - 2;
  const bool hover = state == State::Hover;

  Layer cloth(w, h);
  if (it->second == "crosses") {
    crosses(cloth, x0, y0, x1, y1);
  } else if (it->second == "stripes") {
    stripes(cloth, x0, y0, x1, y1);
  } else {
    return Fail(Errorf("%q: a flag pattern is crosses or stripes, not %q", spec.name, it->second));
  }
  Mask shape(w, h);
  shape.Add(Box(x0, y0, x1, y1, 2));
  // The patterns have square corners; the clip gives them the rounding that the rim follows.
  cloth.ClipTo(shape);
  // A little light across the upper half, as on a small enamel badge.
  cloth.FillWith(shape, Vertical(y0, y1, {1, 1, 1, hover ? 0.3f : 0.16f}, {0, 0, 0, 0.18f}));

  Layer l(w, h);
  if (hover) Glow(l, shape, p.goldLight, 1.6f, 1.6f);
  Shadow(l, shape, WithAlpha(p.ink, 0.6f), 0, 1, 0.8f);
  l.Over(cloth);
  Mask rim(w, h);
  rim.Add(Outline(Box(x0, y0, x1, y1, 2), 1));
  l.Fill(rim, hover ? p.goldLight : WithAlpha(p.ink, 0.75f));
  return l;
}

}  // namespace vxo::artgen
