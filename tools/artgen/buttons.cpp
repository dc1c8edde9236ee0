/*
 * Draws the controls: text buttons, the round close button, the class tiles and the pieces of the
 * progress bar. Each function fills masks into a Layer of its own, sized by the spec and coloured
 * from the palette. The buttons are painted back to front, glow and shadow before the body, then
 * the rim and the sign or letters, because later paint covers earlier paint. An unknown style or
 * part, or a glyph that cannot be made, returns an error in place of a picture.
 */
#include "buttons.h"

#include "base/fmt.h"
#include "glyphs.h"
#include "shapes.h"

namespace vxo::artgen {
namespace {

using namespace shape;

// The transparent margin around a plate, where the hover glow lives.
int marginOf(int h) { return std::max(2, static_cast<int>(std::lround(h * 0.08))); }

}  // namespace

// Only hover changes the drawing; any other state comes out as the normal button. The style is
// checked first, so the code below can treat whatever is not primary as secondary.
Result<Layer> DrawButton(const Look& look, const ImageSpec& spec, State state) {
  if (spec.style != "primary" && spec.style != "secondary")
    return Fail(Errorf("%q: a button's style is primary or secondary, not %q", spec.name, spec.style));
  const Palette& p = look.pal;
  const bool primary = spec.style == "primary", hover = state == State::Hover;
  // The plate is inset by the margin on all sides. At 176 by 56 the margin is 4, the plate 168 by
  // 48 and its corner radius 14.4.
  const int w = spec.width, h = spec.height, m = marginOf(h);
  const float x0 = static_cast<float>(m), y0 = static_cast<float>(m);
  const float x1 = static_cast<float>(w - m), y1 = static_cast<float>(h - m);
  const float radius = (y1 - y0) * 0.3f;
  Layer l(w, h);
  Mask plate(w, h);
  plate.Add(Box(x0, y0, x1, y1, radius));

  if (hover) Glow(l, plate, p.goldLight, static_cast<float>(m) * 1.3f, 1.1f);
  Shadow(l, plate, WithAlpha(p.ink, 0.55f), 0, 1, 1.2f);

  // The plate: warm gold for the main action of a screen, night blue for the others.
  Col top = primary ? Lighter(p.gold, 0.28f) : Mix(p.navy, p.teal, 0.35f);
  Col bottom = primary ? p.goldDeep : p.deep;
  if (hover) {
    // Brighter but still warm: toward the light gold, not toward white.
    top = primary ? Lighter(p.goldLight, 0.3f) : Lighter(top, 0.18f);
    bottom = primary ? Mix(p.gold, p.goldDeep, 0.3f) : Lighter(bottom, 0.14f);
  }
  l.FillWith(plate, Vertical(y0, y1, top, bottom));
  // A soft sheen over the upper half, and light from below on the lower edge.
  Mask sheen(w, h);
  // Inset by 1.5 so the sheen stays within the rim, and ended halfway down the plate.
  sheen.Add(Box(x0 + 1.5f, y0 + 1.5f, x1 - 1.5f, (y0 + y1) / 2, radius * 0.8f));
  l.FillWith(sheen, Vertical(y0, (y0 + y1) / 2, {1, 1, 1, primary ? 0.35f : 0.14f}, {1, 1, 1, 0.02f}));
  Mask rim(w, h);
  rim.Add(Outline(Box(x0, y0, x1, y1, radius), 1.3f));
  const Col rimTop = hover ? Lighter(p.goldLight, 0.4f) : primary ? Lighter(p.goldLight, 0.25f) : p.goldLight;
  l.FillWith(rim, Vertical(y0, y1, rimTop, Darker(p.goldDeep, primary ? 0.35f : 0.0f)));

  const std::string& text = look.Text(spec.text);
  if (!text.empty()) {
    // Six more pixels are kept free at each side of the text: on a button 176 wide with margin 4
    // it has from 10 to 166.
    const gfx::Rect box{{m + 6, m}, {w - m - 6, h - m}};
    Mask letters = TextMask(look.fonts, text, w, h, box, spec.points);
    if (primary) {
      // Dark letters pressed into the gold, lit from below.
      Shadow(l, letters, {1, 1, 1, 0.35f}, 0, 1, 0);
      const Col ink = hover ? Darker(p.ink, 0.2f) : p.ink;
      l.FillWith(letters, Vertical(y0, y1, Mix(ink, p.navy, 0.4f), ink));
    } else {
      const Col t = hover ? Col{1, 1, 1, 1} : p.ivory;
      Lettering(l, letters, t, hover ? p.goldLight : Mix(p.ivory, p.goldLight, 0.7f), p.ink);
    }
  }
  return l;
}

Result<Layer> DrawCloseButton(const Look& look, const ImageSpec& spec, State state) {
  const Palette& p = look.pal;
  const bool hover = state == State::Hover;
  const int w = spec.width, h = spec.height;
  // Two pixels stay free around the disc for the glow: a 24 by 24 button has a radius of 10.
  const float r = static_cast<float>(std::min(w, h)) / 2 - 2;
  const Vec c{w / 2.f, h / 2.f};
  Layer l(w, h);
  Mask disc(w, h);
  disc.Add(Circle(c, r));
  if (hover) Glow(l, disc, p.danger, 1.6f, 1.2f);
  l.FillWith(disc, hover ? Vertical(c.y - r, c.y + r, Lighter(p.danger, 0.2f), Darker(p.danger, 0.3f))
                         : Vertical(c.y - r, c.y + r, Mix(p.navy, p.teal, 0.3f), p.deep));
  Mask rim(w, h);
  rim.Add(Ring(c, r - 0.5f, 1.2f));
  l.FillWith(rim, Vertical(c.y - r, c.y + r, hover ? Lighter(p.goldLight, 0.3f) : p.goldLight, p.goldDeep));
  // The side of the square that holds the cross. For a radius of 10 it is 11.5, whose corners lie
  // about 8.1 from the centre, inside the disc.
  const float s = r * 1.15f;
  auto glyph = Glyph("cross", w, h, {c.x - s / 2, c.y - s / 2, s});
  if (!glyph) return Fail(glyph);
  Shadow(l, *glyph, WithAlpha(p.ink, 0.7f), 0, 1, 0);
  l.Fill(*glyph, hover ? Col{1, 1, 1, 1} : p.ivory);
  return l;
}

Result<Layer> DrawClassButton(const Look& look, const ImageSpec& spec, State state) {
  const Palette& p = look.pal;
  const Col* tone = p.Find(spec.tone.empty() ? "gold" : spec.tone);
  const bool hover = state == State::Hover, selected = state == State::Selected;
  const int w = spec.width, h = spec.height, m = marginOf(h);
  const float x0 = static_cast<float>(m), y0 = static_cast<float>(m);
  const float x1 = static_cast<float>(w - m), y1 = static_cast<float>(h - m);
  const float radius = (x1 - x0) * 0.2f;
  Layer l(w, h);
  Mask tile(w, h);
  tile.Add(Box(x0, y0, x1, y1, radius));
  // Hover glows aqua and selection gold, and the rim follows the same split, so the two states can
  // be told apart.
  if (hover) Glow(l, tile, p.aqua, static_cast<float>(m) * 1.2f, 1.0f);
  if (selected) Glow(l, tile, p.goldLight, static_cast<float>(m) * 1.4f, 1.4f);
  Shadow(l, tile, WithAlpha(p.ink, 0.5f), 0, 1, 1.2f);
  const Col top = selected ? Mix(p.teal, p.navy, 0.3f) : hover ? Mix(p.navy, p.teal, 0.45f) : p.navy;
  l.FillWith(tile, Vertical(y0, y1, top, p.deep));
  // The class's own colour glows faintly behind its sign.
  const Vec c{w / 2.f, h / 2.f};
  l.FillWith(tile, Radial(c, (x1 - x0) * 0.55f, WithAlpha(*tone, selected ? 0.38f : hover ? 0.3f : 0.2f),
                          WithAlpha(*tone, 0)));
  Mask rim(w, h);
  rim.Add(Outline(Box(x0, y0, x1, y1, radius), selected ? 2.4f : 1.2f));
  if (selected) {
    l.FillWith(rim, Vertical(y0, y1, Lighter(p.goldLight, 0.3f), p.gold));
  } else {
    l.Fill(rim, hover ? p.aqua : WithAlpha(p.tealBright, 0.75f));
  }

  const float s = (x1 - x0) * 0.68f;
  auto glyph = Glyph(spec.glyph, w, h, {c.x - s / 2, c.y - s / 2, s});
  // The glyph is named by the spec, so the error is wrapped with the picture's name.
  // DrawCloseButton, whose sign is fixed, passes its error on as it is.
  if (!glyph) return Fail(Errorf("%q: %w", spec.name, glyph.error()));
  Shadow(l, *glyph, WithAlpha(p.ink, 0.8f), 1, 1, 0.8f);
  // Lightens both ends of the sign's gradient: the top goes from 0.35 to 0.6 lighter, the bottom
  // from 0.15 to 0.025 darker.
  const float lift = selected || hover ? 0.25f : 0.0f;
  l.FillWith(*glyph, Vertical(c.y - s / 2, c.y + s / 2, Lighter(*tone, 0.35f + lift), Darker(*tone, 0.15f - lift / 2)));
  return l;
}

Result<Layer> DrawProgress(const Look& look, const ImageSpec& spec) {
  const Palette& p = look.pal;
  const int w = spec.width, h = spec.height;
  const float fh = static_cast<float>(h), fw = static_cast<float>(w), r = fh / 2;
  Layer l(w, h);
  Mask bar(w, h);
  // Each piece is rounded only at the bar's outer end. The box of "start" runs a full height past
  // the right edge, which puts its right corners outside the picture; "end" does the same to the
  // left, and "fill" passes both edges by a pixel.
  if (spec.part == "start") {
    bar.Add(Box(0, 0, fw + r * 2, fh, r));
  } else if (spec.part == "fill") {
    bar.Add(Box(-1, 0, fw + 1, fh));
  } else if (spec.part == "end") {
    bar.Add(Box(-r * 2, 0, fw, fh, r));
  } else {
    return Fail(Errorf("%q: a progress part is start, fill or end, not %q", spec.name, spec.part));
  }
  // One gradient from top to bottom for every piece, so they join without a seam.
  const auto grad = [&](float, float y) {
    // The two branches meet at tealBright when t is 0.45, which is row 9 of a bar 20 high, so
    // there is no step between them.
    const float t = y / fh;
    if (t < 0.45f) return Mix(Lighter(p.aqua, 0.35f), p.tealBright, t / 0.45f);
    return Mix(p.tealBright, Darker(p.teal, 0.15f), (t - 0.45f) / 0.55f);
  };
  l.FillWith(bar, grad);
  Mask shine(w, h);
  // The shine keeps clear of the rounded ends but runs past the straight edges, so it carries on
  // from piece to piece.
  shine.Add(Box(spec.part == "start" ? r * 0.8f : -1, fh * 0.18f, spec.part == "end" ? fw - r * 0.8f : fw + 1,
                fh * 0.3f));
  shine.Intersect(bar);
  l.Fill(shine, {1, 1, 1, 0.35f});
  if (spec.part == "end") {
    // The head of the bar: where the progress is, a warm spark.
    l.FillWith(bar, Radial({fw - r, fh / 2}, r * 1.6f, WithAlpha(p.goldLight, 0.75f), WithAlpha(p.goldLight, 0), 1.4f));
  }
  return l;
}

}  // namespace vxo::artgen
