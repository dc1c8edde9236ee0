/*
 * Draws an icon as a pictogram on one of three grounds, chosen by the spec's style. DrawIcon
 * reduces the state to hover or not, so Selected looks like Normal here. The style functions paint
 * from back to front, with glow and shadow under the shape they belong to, and get their pictogram
 * from glyphIn. An unknown style or pictogram fails with the image's name.
 */
#include "icons.h"

#include "base/fmt.h"
#include "glyphs.h"
#include "shapes.h"

namespace vxo::artgen {
namespace {

using namespace shape;

// Turns a centre and side into the corner that Glyph expects: centre 16 and side 20 start at 6.
Result<Mask> glyphIn(const ImageSpec& spec, Vec c, float s) {
  auto g = Glyph(spec.glyph, spec.width, spec.height, {c.x - s / 2, c.y - s / 2, s});
  if (!g) return Fail(Errorf("%q: %w", spec.name, g.error()));
  return g;
}

Result<Layer> badge(const Look& look, const ImageSpec& spec, bool hover) {
  const Palette& p = look.pal;
  const int w = spec.width, h = spec.height;
  const Vec c{w / 2.f, h / 2.f};
  // The 2.5 pixels left around the disc give the glow and shadow room: a 40-pixel badge gets a
  // radius of 17.5.
  const float r = static_cast<float>(std::min(w, h)) / 2 - 2.5f;
  Layer l(w, h);
  Mask disc(w, h);
  disc.Add(Circle(c, r));
  if (hover) Glow(l, disc, p.goldLight, 2.2f, 1.3f);
  Shadow(l, disc, WithAlpha(p.ink, 0.6f), 0, 1, 1);
  // The light is centred half a radius above the middle, so the disc looks lit from above.
  l.FillWith(disc, Radial({c.x, c.y - r * 0.5f}, r * 1.6f, hover ? Mix(p.teal, p.tealBright, 0.4f) : p.navy,
                          hover ? p.navy : p.deep));
  Mask rim(w, h);
  rim.Add(Ring(c, r - 0.6f, 1.4f));
  l.FillWith(rim, Vertical(c.y - r, c.y + r, hover ? Lighter(p.goldLight, 0.4f) : p.goldLight, p.goldDeep));
  // A square inscribed in the disc has a side of about 1.41 r, so at 1.4 r the pictogram's frame
  // just fits inside the rim's circle.
  auto g = glyphIn(spec, c, r * 1.4f);
  if (!g) return Fail(g);
  Shadow(l, *g, WithAlpha(p.ink, 0.8f), 0, 1, 0);
  l.FillWith(*g, Vertical(c.y - r * 0.6f, c.y + r * 0.6f, hover ? Col{1, 1, 1, 1} : p.ivory,
                          hover ? p.goldLight : Mix(p.ivory, p.gold, 0.55f)));
  return l;
}

Result<Layer> plate(const Look& look, const ImageSpec& spec, bool hover) {
  const Palette& p = look.pal;
  const int w = spec.width, h = spec.height;
  // The tone, teal when none is named, shows only on hover; the normal plate takes its colours
  // straight from the palette.
  const Col* tone = spec.tone.empty() ? &p.teal : p.Find(spec.tone);
  Layer l(w, h);
  Mask tile(w, h);
  tile.Add(Box(1.5f, 1.5f, w - 1.5f, h - 1.5f, 6));
  if (hover) Glow(l, tile, Lighter(*tone, 0.3f), 1.5f, 1.0f);
  const Col top = hover ? Lighter(*tone, 0.15f) : WithAlpha(p.navy, 0.75f);
  const Col bottom = hover ? Darker(*tone, 0.25f) : WithAlpha(p.night, 0.85f);
  l.FillWith(tile, Vertical(1.5f, h - 1.5f, top, bottom));
  Mask rim(w, h);
  rim.Add(Outline(Box(1.5f, 1.5f, w - 1.5f, h - 1.5f, 6), 1));
  l.Fill(rim, hover ? Lighter(*tone, 0.5f) : WithAlpha(p.tealBright, 0.6f));
  auto g = glyphIn(spec, {w / 2.f, h / 2.f}, static_cast<float>(w) * 0.62f);
  if (!g) return Fail(g);
  Shadow(l, *g, WithAlpha(p.ink, 0.7f), 0, 1, 0);
  l.Fill(*g, hover ? Col{1, 1, 1, 1} : p.ivory);
  return l;
}

Result<Layer> bare(const Look& look, const ImageSpec& spec, bool hover) {
  const Palette& p = look.pal;
  const int w = spec.width, h = spec.height;
  const Col tone = *(spec.tone.empty() ? &p.gold : p.Find(spec.tone));
  const float s = static_cast<float>(std::min(w, h)) - 1;
  Layer l(w, h);
  // With no ground behind it, the pictogram itself casts the glow and shadow, so its mask is
  // needed before anything is painted.
  auto g = glyphIn(spec, {w / 2.f, h / 2.f}, s);
  if (!g) return Fail(g);
  if (hover) Glow(l, *g, p.goldLight, 1.2f, 1.4f);
  Shadow(l, *g, WithAlpha(p.ink, 0.85f), 1, 1, 0);
  const Col top = Lighter(tone, hover ? 0.6f : 0.3f), bottom = hover ? Lighter(tone, 0.15f) : Darker(tone, 0.2f);
  l.FillWith(*g, Vertical(h / 2.f - s / 2, h / 2.f + s / 2, top, bottom));
  return l;
}

}  // namespace

Result<Layer> DrawIcon(const Look& look, const ImageSpec& spec, State state) {
  const bool hover = state == State::Hover;
  if (spec.style == "badge") return badge(look, spec, hover);
  if (spec.style == "plate") return plate(look, spec, hover);
  if (spec.style == "bare") return bare(look, spec, hover);
  return Fail(Errorf("%q: an icon's style is badge, plate or bare, not %q", spec.name, spec.style));
}

}  // namespace vxo::artgen
