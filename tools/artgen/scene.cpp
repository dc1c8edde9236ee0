// The scene behind the main view, painted back to front: sky, moon, stars, three ranges
// of mountains with a lone tower, mist, the title, the dock and its progress groove,
// vignette and the window's rounded frame.
#include "backgrounds.h"
#include "seasonal.h"
#include "shapes.h"

namespace vxo::artgen {
namespace {

using namespace shape;

float smooth(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.f, 1.f);
  return t * t * (3 - 2 * t);
}

// A mountain range's ridge: a sum of waves, the sharpened ones making peaks.
struct Ridge {
  // `base` is the ridge's mean height on screen, where a larger y is lower, and `scale` stretches
  // the waves around it. `seed` shifts each wave's phase, so equal seeds give equal outlines.
  float base, scale;
  int seed;
  float operator()(float x) const {
    const float s = static_cast<float>(seed);
    float y = 0;
    y += 18 * std::sin(x * 0.0061f + s * 1.3f);
    // |sin| has a cusp where it touches zero: upside down on screen, a sharp peak.
    y += 46 * (std::abs(std::sin(x * 0.0101f + s * 0.7f)) - 0.64f);
    y += 14 * (std::abs(std::sin(x * 0.0287f + s * 2.1f)) - 0.64f);
    y += 2.5f * std::sin(x * 0.093f + s) + 1.2f * std::sin(x * 0.21f + s * 3.3f);
    return base + y * scale;
  }
};

void sky(Layer& l, const Palette& p, int h, float horizon) {
  l.Paint([&](float, float y) {
    // At the horizon the two weights add up to 0.85 + 0.15 = 1, so this half ends on the very
    // colour the lower half starts from and no seam shows.
    if (y < horizon) return Mix(p.night, Mix(p.deep, p.teal, 0.55f), smooth(0, horizon, y) * 0.85f + 0.15f * (y / horizon));
    return Mix(Mix(p.deep, p.teal, 0.55f), p.night, smooth(horizon, static_cast<float>(h), y));
  });
}

void moon(Layer& l, const Palette& p, Vec c, float r) {
  // The power below 1 makes the halo fall quickly near the moon and trail off slowly: a quarter of
  // the way out alpha is about 0.15, where a straight fade would have 0.21. It reaches 0 at 6.5 r,
  // inside the painted box.
  l.Paint(Radial(c, r * 6.5f, WithAlpha(p.goldLight, 0.28f), WithAlpha(p.goldLight, 0), 0.55f),
          Around(c.x - r * 7, c.y - r * 7, c.x + r * 7, c.y + r * 7));
  Mask disc(l.W(), l.H());
  disc.Add(Circle(c, r), Around(c.x - r, c.y - r, c.x + r, c.y + r));
  // The bright centre sits up and to the left, which makes the disc look round. The far rim is
  // about 1.46 r from it, short of the 1.7 r where pure gold begins.
  l.FillWith(disc, Radial({c.x - r * 0.3f, c.y - r * 0.35f}, r * 1.7f, Lighter(p.goldLight, 0.55f), p.gold));
  // A few soft craters.
  const Vec craters[4] = {{0.3f, 0.2f}, {-0.35f, 0.3f}, {0.05f, -0.4f}, {0.42f, -0.28f}};
  const float sizes[4] = {0.22f, 0.16f, 0.12f, 0.09f};
  for (int i = 0; i < 4; ++i) {
    Mask m(l.W(), l.H());
    const Vec cc{c.x + craters[i].x * r, c.y + craters[i].y * r};
    m.Add(Circle(cc, sizes[i] * r), Around(cc.x - r, cc.y - r, cc.x + r, cc.y + r));
    l.Fill(m.Blurred(1), WithAlpha(p.goldDeep, 0.22f));
  }
}

// Hash's second argument picks the property and its first the star, so positions, sizes and tints
// are independent of each other yet the same on each run. Changing `count` adds or drops stars at
// the end without moving the others.
void stars(Layer& l, const Palette& p, int w, float horizon, int count) {
  for (int i = 0; i < count; ++i) {
    const float x = Hash(i, 11) * static_cast<float>(w);
    const float y = 6 + Hash(i, 12) * Hash(i, 13) * (horizon - 40);  // more near the top
    const float r = 0.45f + 0.9f * Hash(i, 14) * Hash(i, 14);
    const float a = 0.35f + 0.65f * Hash(i, 15);
    const Col tint = Mix(p.ivory, p.aqua, Hash(i, 16) * 0.6f);
    l.Paint(
        [&](float px, float py) {
          const float d = length(px - x, py - y);
          // The star is fully bright to just beyond r, apart from the second factor's gentle fall,
          // and gone by r + 1.6. With r at most 1.35 that is under 3 pixels, so the box with its
          // pad of 4 doesn't cut it.
          return WithAlpha(tint, a * std::clamp(1.2f - (d - r) / 1.3f, 0.f, 1.f) * std::clamp(1.f - d / (r + 1.6f), 0.f, 1.f));
        },
        Around(x, y, x, y, 4));
    // Picks stars 3, 22, 41 and so on: seven out of 120, three out of 60.
    if (i % 19 == 3) {
      // A bright one with a four-pointed sparkle.
      l.Paint(
          [&](float px, float py) {
            const float dx = std::abs(px - x), dy = std::abs(py - y);
            // Each arm is a product of two falls: 0.8 pixels across and 7 along. The maximum joins
            // the arms without doubling the brightness where they cross.
            const float ray = std::max(std::clamp(1 - dy / 0.8f, 0.f, 1.f) * std::clamp(1 - dx / 7, 0.f, 1.f),
                                       std::clamp(1 - dx / 0.8f, 0.f, 1.f) * std::clamp(1 - dy / 7, 0.f, 1.f));
            return WithAlpha(p.ivory, 0.8f * ray);
          },
          Around(x, y, x, y, 8));
    }
  }
}

// Fills everything below the ridge, down to the bottom of the layer, so a range hides what was
// painted before it. `fadeTo` has to lie below the ridge at every x; otherwise the gradient's
// division fails or changes sign.
void range(Layer& l, const Ridge& ridge, Col top, Col bottom, float fadeTo, Col rim, float rimAlpha) {
  l.Paint([&](float x, float y) {
    const float e = ridge(x);
    // Coverage comes from the vertical distance to the ridge, which softens the outline over one
    // pixel in each column.
    const float c = std::clamp(y - e + 0.5f, 0.f, 1.f);
    if (c <= 0) return Col{0, 0, 0, 0};
    Col col = Mix(top, bottom, std::clamp((y - e) / (fadeTo - e), 0.f, 1.f));
    // Moonlight catching the crest.
    col = Mix(col, rim, rimAlpha * std::clamp(1 - (y - e) / 2.5f, 0.f, 1.f));
    return WithAlpha(col, c);
  });
}

// Keep, roof, wall, battlements and windows are all measured from `ground`. The walls go on 8
// pixels below it so that no gap opens where the slope falls away.
void tower(Layer& l, const Palette& p, float x, float ground, Col body) {
  Mask m(l.W(), l.H());
  const gfx::Rect box = Around(x - 30, ground - 80, x + 30, ground + 10);
  m.Add(Box(x - 9, ground - 52, x + 9, ground + 8), box);
  m.Add(Polygon({{x - 12, ground - 50}, {x, ground - 74}, {x + 12, ground - 50}}), box);
  m.Add(Box(x - 24, ground - 28, x + 24, ground + 8), box);
  // The battlements overlap the wall's top by one pixel (ground - 28 to ground - 27), so they join
  // it without a seam.
  for (float bx : {-24.f, -14.f, 6.f, 16.f}) m.Add(Box(x + bx, ground - 33, x + bx + 6, ground - 27), box);
  l.Fill(m, body);
  Mask lit(l.W(), l.H());
  lit.Add(Box(x - 2, ground - 42, x + 2, ground - 35, 1.5f), box);
  lit.Add(Box(x - 14, ground - 18, x - 10, ground - 12, 1), box);
  // The blurred windows go first as a halo, then the sharp ones on top.
  l.Fill(lit.Blurred(2), WithAlpha(p.goldLight, 0.9f));
  l.Fill(lit, p.goldLight);
}

// Smooth noise from -0.5 to 0.5: hashed values at whole numbers, eased in between.
float wobble(float x) {
  // floor, not a plain cast, keeps the noise continuous left of zero: -0.3 belongs to cell -1 with
  // a fraction of 0.7.
  const int i = static_cast<int>(std::floor(x));
  const float t = smooth(0, 1, x - static_cast<float>(i));
  return Hash(i, 1, 9) + (Hash(i + 1, 1, 9) - Hash(i, 1, 9)) * t - 0.5f;
}

// Snow on the heights of a range: from its crest down to a ragged snow line, lit on
// the slopes that face the moon (to the right) and shaded on the others.
void snowOnPeaks(Layer& l, const Palette& p, const Ridge& ridge, float snowline, float opacity) {
  // `ridge` must be the one the range was painted with, or the snow leaves its crest.
  l.Paint([&](float x, float y) {
    const float e = ridge(x);
    const float line = snowline + 5 * std::sin(x * 0.052f) + 3 * std::sin(x * 0.17f + 1) + 4 * wobble(x / 5);
    // The product keeps only the strip below the crest and above the snow line. Where the ridge
    // dips well under that line, one factor is 0 and the rock stays bare.
    const float c = std::clamp(y - e + 0.5f, 0.f, 1.f) * std::clamp(line - y + 0.5f, 0.f, 1.f);
    if (c <= 0) return Col{0, 0, 0, 0};
    // Where the ridge runs downhill to the right, y grows with x and the value rises above 0.5: a
    // slope of 0.3 gives 0.5 + 0.9 * 0.35, about 0.82.
    const float facing = std::clamp(0.5f + (ridge(x + 1.5f) - ridge(x - 1.5f)) * 0.35f, 0.f, 1.f);
    const Col shade = Mix(Mix(p.snow, p.aqua, 0.5f), p.deep, 0.35f);
    return WithAlpha(Mix(shade, p.snow, facing), opacity * c);
  });
}

// Small snowy firs standing along a ridge.
void pines(Layer& l, const Palette& p, const Ridge& ridge, int count, int seed) {
  const Col wood = Mix(p.holly, p.night, 0.72f);
  for (int i = 0; i < count; ++i) {
    const float x = 20 + Hash(i, 1, seed) * static_cast<float>(l.W() - 40);
    // The foot is sunk 4 pixels below the ridge so that the trunk doesn't float on a slope.
    const float ground = ridge(x) + 4, tall = 16 + 16 * Hash(i, 2, seed), half = tall * 0.36f;
    const gfx::Rect box = Around(x - half, ground - tall, x + half, ground);
    Mask tree(l.W(), l.H()), snow(l.W(), l.H());
    tree.Add(Box(x - tall * 0.05f, ground - tall * 0.2f, x + tall * 0.05f, ground), box);
    // Tiers begin 0.24 of the height apart but are 0.45 tall, so they overlap, and each is wider
    // than the one above. The last ends at 0.93 of the height, leaving a bit of trunk visible.
    for (int tier = 0; tier < 3; ++tier) {
      const float top = ground - tall + static_cast<float>(tier) * tall * 0.24f;
      const float bottom = top + tall * 0.45f, wide = half * (0.55f + 0.22f * static_cast<float>(tier));
      tree.Add(Polygon({{x, top}, {x + wide, bottom}, {x - wide, bottom}}), box);
      snow.Add(Polygon({{x, top}, {x + wide * 0.55f, top + tall * 0.25f}, {x, top + tall * 0.18f},
                        {x - wide * 0.55f, top + tall * 0.25f}}),
               box);
    }
    l.Fill(tree, wood);
    // Cutting the snow to the tree removes soft edge pixels that would stick out past the
    // branches.
    l.Fill(snow.Intersect(tree), WithAlpha(p.snow, 0.9f));
  }
}

void title(Layer& l, const Look& look, const std::string& text, int w) {
  const Palette& p = look.pal;
  const gfx::Rect box{{w / 2 - 160, 8}, {w / 2 + 160, 50}};
  Mask letters = TextMask(look.fonts, text, l.W(), l.H(), box, 24);
  Glow(l, letters, p.goldLight, 5, 0.9f);
  Lettering(l, letters, Lighter(p.goldLight, 0.45f), p.gold, p.ink);
  // Thin rules with a diamond at their outer end, either side of the title.
  int x0 = w, x1 = 0;
  for (int y = box.Min.Y; y < box.Max.Y; ++y)
    for (int x = 0; x < w; ++x)
      if (letters.At(x, y) > 0.2f) x0 = std::min(x0, x), x1 = std::max(x1, x);
  if (x1 <= x0) return;
  const float cy = 30;
  for (int side = 0; side < 2; ++side) {
    // Each rule starts 14 pixels from the letters actually drawn and runs 90 pixels outward,
    // fading to nothing. The diamond sits at `from`, the bright end.
    const float from = side == 0 ? static_cast<float>(x0) - 14 : static_cast<float>(x1) + 14;
    const float to = side == 0 ? from - 90 : from + 90;
    Mask rule(l.W(), l.H());
    rule.Add(Line({from, cy}, {to, cy}, 1.2f), Around(from, cy, to, cy));
    l.FillWith(rule, [&](float x, float) {
      return WithAlpha(p.gold, 0.85f * (1 - std::abs(x - from) / std::abs(to - from)));
    });
    Mask diamond(l.W(), l.H());
    diamond.Add(Polygon({{from, cy - 4}, {from + 4, cy}, {from, cy + 4}, {from - 4, cy}}), Around(from, cy, from, cy, 6));
    l.Fill(diamond, p.goldLight);
  }
}

void dock(Layer& l, const ImageSpec& spec, const Palette& p, bool snowy) {
  const int w = spec.width, h = spec.height;
  const float top = static_cast<float>(spec.dock);
  // The darkening starts at alpha 0 exactly where its box begins, so no edge shows, and stays at
  // 0.86 from 24 pixels below the dock's top downward.
  l.Paint(Vertical(top - 30, top + 24, WithAlpha(p.night, 0), WithAlpha(p.night, 0.86f)),
          gfx::Rect{{0, spec.dock - 30}, {w, h}});
  // With snow the gold line is left out; DrawScene lays a snow cap along the same edge.
  if (!snowy) {
    l.Paint(
        [&](float x, float y) {
          const float fade = 1 - std::abs(x - w / 2.f) / (w / 2.f);
          return WithAlpha(p.gold, 0.55f * fade * std::clamp(1 - std::abs(y - top) / 0.9f, 0.f, 1.f));
        },
        gfx::Rect{{0, spec.dock - 2}, {w, spec.dock + 2}});
  }
  // A low plinth under the buttons at the right.
  Mask plinth(w, h);
  // The left side is fixed at x = 590, so this needs a scene wider than 604 pixels.
  plinth.Add(Box(590, top + 6, static_cast<float>(w) - 14, static_cast<float>(h) - 8, 10));
  l.Fill(plinth, WithAlpha(p.navy, 0.4f));
  l.Fill(Mask(plinth).InnerEdge(1), WithAlpha(p.gold, 0.28f));
  for (const gfx::Rect& t : spec.tracks) {
    const float x0 = static_cast<float>(t.Min.X), x1 = static_cast<float>(t.Max.X);
    // Only the track's vertical middle counts: the groove is 16 pixels high whatever the height of
    // the rectangle.
    const float cy = (static_cast<float>(t.Min.Y) + static_cast<float>(t.Max.Y)) / 2;
    Mask groove(w, h);
    groove.Add(Box(x0, cy - 8, x1, cy + 8, 8), Around(x0, cy - 8, x1, cy + 8));
    l.Fill(groove, WithAlpha(p.ink, 0.82f));
    Mask inner(w, h);
    inner.Add(Box(x0, cy - 8, x1, cy - 5, 3), Around(x0, cy - 8, x1, cy - 5));
    inner.Intersect(groove);
    l.Fill(inner.Blurred(1), {0, 0, 0, 0.5f});
    Mask edge(w, h);
    edge.Add(Outline(Box(x0, cy - 8, x1, cy + 8, 8), 1), Around(x0, cy - 8, x1, cy + 8));
    l.FillWith(edge, Vertical(cy - 8, cy + 8, WithAlpha(p.tealBright, 0.25f), WithAlpha(p.goldLight, 0.3f)));
  }
}

void vignetteAndFrame(Layer& l, const Palette& p, int w, int h) {
  l.Paint([&](float x, float y) {
    // Distances are in half-widths and half-heights, so the vignette follows the window's shape:
    // the middle of a side is at 1 and gets alpha 0.3, a corner is at about 1.41 and gets nearly
    // 0.6.
    const float dx = (x - w / 2.f) / (w / 2.f), dy = (y - h / 2.f) / (h / 2.f);
    return WithAlpha(p.night, 0.6f * smooth(0.55f, 1.45f, std::sqrt(dx * dx + dy * dy)));
  });
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  Mask window(w, h);
  window.Add(Box(0, 0, fw, fh, 12));
  l.ClipTo(window);
  Mask rim(w, h);
  // The radii shrink with the inset, 12 to 11.5 to 10.5, so the frame's lines stay parallel around
  // the corners.
  rim.Add(Outline(Box(0.5f, 0.5f, fw - 0.5f, fh - 0.5f, 11.5f), 1));
  l.FillWith(rim, Vertical(0, fh, WithAlpha(p.goldLight, 0.55f), WithAlpha(p.goldDeep, 0.5f)));
  Mask inner(w, h);
  inner.Add(Outline(Box(1.5f, 1.5f, fw - 1.5f, fh - 1.5f, 10.5f), 1));
  l.Fill(inner, WithAlpha(p.ink, 0.6f));
}

}  // namespace

Result<Layer> DrawScene(const Look& look, const ImageSpec& spec) {
  const Palette& p = look.pal;
  const bool snowy = spec.season == "christmas";
  const int w = spec.width, h = spec.height;
  const float horizon = static_cast<float>(h) * 0.64f;
  Layer l(w, h);
  sky(l, p, h, horizon);
  moon(l, p, {static_cast<float>(w) * 0.78f, static_cast<float>(h) * 0.2f}, 30);
  stars(l, p, w, horizon, snowy ? 60 : 120);

  const float fh = static_cast<float>(h);
  // Nearer ranges sit lower and are flatter. At a height of 500 their bases are at 300, 345 and
  // 385, which leaves a strip of each one visible above the next.
  const Ridge far{fh * 0.6f, 1.1f, 3}, mid{fh * 0.69f, 0.9f, 7}, near{fh * 0.77f, 0.55f, 11};
  range(l, far, Mix(p.teal, p.deep, 0.35f), p.deep, fh * 0.75f, p.goldLight, 0.35f);
  if (snowy) snowOnPeaks(l, p, far, fh * 0.6f - 8, 0.55f);
  // Mist between the ranges.
  l.Paint(Vertical(fh * 0.62f, fh * 0.74f, WithAlpha(p.aqua, 0), WithAlpha(p.aqua, 0.1f)), {{0, h * 62 / 100}, {w, h * 74 / 100}});
  range(l, mid, Mix(p.navy, p.deep, 0.4f), p.night, fh * 0.85f, p.goldLight, 0.2f);
  if (snowy) snowOnPeaks(l, p, mid, fh * 0.69f - 6, 0.9f);
  // The foot is taken from the middle ridge at the same x and sunk by 6. The near range comes
  // afterwards and may cover its base.
  tower(l, p, static_cast<float>(w) * 0.19f, mid(static_cast<float>(w) * 0.19f) + 6, Mix(p.night, p.deep, 0.3f));
  range(l, near, snowy ? Mix(p.snow, p.deep, 0.45f) : p.night, p.night, fh * 0.86f, snowy ? p.snow : p.aqua,
        snowy ? 0.35f : 0.1f);
  if (snowy) pines(l, p, near, 14, 21);
  // Flakes come before the title and the dock, so they don't cross the letters or the progress
  // groove.
  if (snowy) Snowfall(l, p, {{0, 0}, {w, h}}, 150, 5, 0.9f);

  // A dark band at the top keeps the flags and window buttons readable.
  l.Paint(Vertical(0, 52, WithAlpha(p.night, 0.55f), WithAlpha(p.night, 0)), {{0, 0}, {w, 52}});
  if (!spec.text.empty()) title(l, look, look.Text(spec.text), w);
  if (snowy) {
    // Two strings of lights framing the title.
    Lights(l, p, {100, 0}, {static_cast<float>(w) / 2 - 110, 0}, 14, 9);
    Lights(l, p, {static_cast<float>(w) / 2 + 110, 0}, {static_cast<float>(w) - 112, 0}, 14, 9);
  }
  dock(l, spec, p, snowy);
  if (snowy) {
    const float top = static_cast<float>(spec.dock);
    // Needs the dock to be painted already, since the snow rests on its upper edge.
    SnowCap(l, p, [top](float) { return top; }, 8, 8, static_cast<float>(w) - 8, 13);
    Holly(l, p, {static_cast<float>(w) - 40, top + 4}, 34);
  }
  // Goes last: it darkens the whole picture toward the corners, cuts off whatever reaches past the
  // rounded window and draws the frame over the result.
  vignetteAndFrame(l, p, w, h);
  return l;
}

}  // namespace vxo::artgen
