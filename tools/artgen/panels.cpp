// The dialog panels: a dark plate framed in gold, with its title, labels, wells for the
// text fields, plates for the saved-login rows and, for messages, a badge.
#include "base/fmt.h"
#include "backgrounds.h"
#include "glyphs.h"
#include "seasonal.h"
#include "shapes.h"

namespace vxo::artgen {
namespace {

using namespace shape;

// Paints one dialog panel into a Layer, back to front, because every fill composites over what is
// already there. DrawPanel lays the plate's gradients, lets badge add its sign and tint, then
// draws the frame, the title, labels, wells and rows, adds snow and holly for Christmas, and
// finally cuts the result to the rounded plate. The helpers share nothing but the layer they are
// given, and build their masks at its size. Only badge can fail, and its error ends the drawing.
constexpr float kRadius = 14;

void titleWithRule(Layer& l, const Look& look, const ImageSpec& spec) {
  const Palette& p = look.pal;
  const int w = spec.width;
  const gfx::Rect box{{30, 12}, {w - 30, 46}};
  Mask letters = TextMask(look.fonts, look.Text(spec.text), l.W(), l.H(), box, spec.points);
  // The glow goes down before the letters so that its light lies behind them.
  Glow(l, letters, p.gold, 4, 0.45f);
  Lettering(l, letters, Lighter(p.goldLight, 0.4f), p.gold, p.ink);
  // y = 52 is the border between two pixel rows: their centres, 51.5 and 52.5, are both 0.5 from
  // the line, so a rule one pixel wide covers both rows at half strength.
  const float cx = w / 2.f, y = 52;
  Mask rule(l.W(), l.H());
  rule.Add(Line({cx - 100, y}, {cx + 100, y}, 1), Around(cx - 100, y, cx + 100, y));
  // The rule fades outwards: alpha is 0.7 at the centre, 0.35 at 50 pixels from it and 0 at 100.
  l.FillWith(rule, [&](float x, float) { return WithAlpha(p.gold, 0.7f * (1 - std::abs(x - cx) / 100)); });
  Mask diamond(l.W(), l.H());
  diamond.Add(Polygon({{cx, y - 3.5f}, {cx + 3.5f, y}, {cx, y + 3.5f}, {cx - 3.5f, y}}), Around(cx, y, cx, y, 5));
  l.Fill(diamond, p.goldLight);
}

void well(Layer& l, const Palette& p, gfx::Rect r) {
  const float x0 = static_cast<float>(r.Min.X), y0 = static_cast<float>(r.Min.Y);
  const float x1 = static_cast<float>(r.Max.X), y1 = static_cast<float>(r.Max.Y);
  const gfx::Rect box = Around(x0, y0, x1, y1, 3);
  Mask m(l.W(), l.H());
  m.Add(Box(x0, y0, x1, y1, 5), box);
  l.Fill(m, WithAlpha(p.ink, 0.92f));
  // Shadow cast by the upper lip into the well.
  Mask lip(l.W(), l.H());
  lip.Add(Box(x0, y0 - 2, x1, y0 + 2.5f, 4), box);
  // Cutting the lip to the well leaves only its strip inside the top edge; the blur comes after,
  // so the strip's lower border turns soft.
  lip.Intersect(m);
  l.Fill(lip.Blurred(1.2f), {0, 0, 0, 0.55f});
  Mask rim(l.W(), l.H());
  rim.Add(Outline(Box(x0, y0, x1, y1, 5), 1), box);
  l.FillWith(rim, Vertical(y0, y1, WithAlpha(p.tealBright, 0.55f), WithAlpha(p.goldLight, 0.4f)));
}

void row(Layer& l, const Palette& p, gfx::Rect r) {
  const float x0 = static_cast<float>(r.Min.X), y0 = static_cast<float>(r.Min.Y);
  const float x1 = static_cast<float>(r.Max.X), y1 = static_cast<float>(r.Max.Y);
  Mask m(l.W(), l.H());
  m.Add(Box(x0, y0, x1, y1, 6), Around(x0, y0, x1, y1));
  l.FillWith(m, Vertical(y0, y1, WithAlpha(p.navy, 0.6f), WithAlpha(p.deep, 0.5f)));
  Mask rim(l.W(), l.H());
  rim.Add(Outline(Box(x0, y0, x1, y1, 6), 1), Around(x0, y0, x1, y1));
  l.Fill(rim, WithAlpha(p.tealBright, 0.22f));
}

Result<void> badge(Layer& l, const Palette& p, const ImageSpec& spec) {
  const Vec c{27, 27};
  const float r = 13;
  Mask shape(l.W(), l.H());
  Col fill = p.danger, sign = {1, 1, 1, 1};
  if (spec.badge == "error") {
    shape.Add(Circle(c, r), Around(c.x - r, c.y - r, c.x + r, c.y + r));
  } else if (spec.badge == "warning") {
    // Growing the triangle by 1.5 rounds its corners; the tip at y = 15.5 then reaches 14, level
    // with the top of the round badges.
    shape.Add(Grown(Polygon({{c.x, c.y - r + 1.5f}, {c.x + r - 0.5f, c.y + r - 3}, {c.x - r + 0.5f, c.y + r - 3}}), 1.5f),
              Around(c.x - r, c.y - r, c.x + r, c.y + r));
    fill = p.gold, sign = p.ink;
  } else if (spec.badge == "info") {
    // Good news: a round sign in the art's own teal, with an "i".
    shape.Add(Circle(c, r), Around(c.x - r, c.y - r, c.x + r, c.y + r));
    fill = p.tealBright;
  } else {
    // Returned before anything is painted, so an unknown name leaves the layer as it was.
    return Fail(Errorf("%q: a badge is error, warning or info, not %q", spec.name, spec.badge));
  }
  Glow(l, shape, fill, 4, 0.7f);
  l.FillWith(shape, Vertical(c.y - r, c.y + r, Lighter(fill, 0.25f), Darker(fill, 0.25f)));
  // The warning mark starts at y = 18.5 instead of 17, lower down where the triangle is wider.
  auto mark = Glyph(spec.badge == "info" ? "info" : "exclaim", l.W(), l.H(),
                    {c.x - 10, c.y - (spec.badge == "warning" ? 8.5f : 10), 20});
  if (!mark) return Fail(mark);
  l.Fill(*mark, sign);
  // The message's colour also tints the top of the plate.
  Mask top(l.W(), l.H());
  top.Add(Box(0, 0, static_cast<float>(spec.width), 70, kRadius));
  l.FillWith(top, Vertical(0, 70, WithAlpha(fill, 0.16f), WithAlpha(fill, 0)));
  return {};
}

}  // namespace

Result<Layer> DrawPanel(const Look& look, const ImageSpec& spec) {
  const Palette& p = look.pal;
  const bool snowy = spec.season == "christmas";
  const int w = spec.width, h = spec.height;
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  Layer l(w, h);
  Mask plate(w, h);
  plate.Add(Box(0.5f, 0.5f, fw - 0.5f, fh - 0.5f, kRadius));
  l.FillWith(plate, Vertical(0, fh, Mix(p.navy, p.teal, 0.2f), p.deep));
  l.FillWith(plate, Radial({fw / 2, 0}, std::max(fw, fh) * 0.75f, WithAlpha(p.tealBright, 0.17f), WithAlpha(p.tealBright, 0)));
  if (snowy) {
    l.FillWith(plate, Radial({fw / 2, fh}, fh * 0.9f, WithAlpha(p.ember, 0.16f), WithAlpha(p.ember, 0)));
    // The flake count follows the area: a 400 × 260 panel gets 104000 / 2600 = 40. The fixed seed
    // repeats the same scatter on each run.
    Snowfall(l, p, {{8, 8}, {w - 8, h - 8}}, w * h / 2600, 17, 0.22f);
  }
  // The badge comes before the rim and hairline, so its tint cannot discolour them.
  if (!spec.badge.empty())
    if (auto ok = badge(l, p, spec); !ok) return Fail(ok);

  Mask rim(w, h);
  // The band is centred on the plate's edge and reaches 0.9 pixels to either side of it.
  rim.Add(Outline(Box(0.5f, 0.5f, fw - 0.5f, fh - 0.5f, kRadius), 1.8f));
  l.FillWith(rim, Vertical(0, fh, Lighter(p.goldLight, 0.2f), p.goldDeep));
  Mask hairline(w, h);
  hairline.Add(Outline(Box(6, 6, fw - 6, fh - 6, kRadius - 5), 1));
  l.Fill(hairline, WithAlpha(p.tealBright, 0.3f));

  if (!spec.text.empty()) titleWithRule(l, look, spec);
  for (const Caption& c : spec.labels) {
    Mask letters = TextMask(look.fonts, look.Text(c.text), w, h, c.rect, c.points);
    Lettering(l, letters, p.ivory, Mix(p.ivory, p.aqua, 0.45f), p.ink);
  }
  for (const gfx::Rect& f : spec.fields) well(l, p, f);
  for (const gfx::Rect& r : spec.rows) row(l, p, r);

  if (snowy) {
    // Snow and holly come after the frame and text because they lie on top of them.
    SnowCap(l, p, [](float) { return 1.f; }, 7, 4, fw - 4, 21);
    Holly(l, p, {30, 22}, 30);
  }
  Mask outline(w, h);
  outline.Add(Box(0, 0, fw, fh, kRadius));
  // Must stay last: it removes whatever glow, rim or snow spilled past the rounded corners,
  // leaving those transparent.
  l.ClipTo(outline);
  return l;
}

}  // namespace vxo::artgen
