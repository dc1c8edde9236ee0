/*
 * Draws snow, holly and strings of bulbs onto a Layer from signed distances and simple curves. The
 * geometry is worked out in floats first, then painted as soft-edged coverage inside a box, and
 * parts that overlap are painted from back to front. Nothing is kept between calls: variation
 * comes from the seed and the flake index or the position along x, so equal arguments repeat the
 * same picture.
 */
#include "seasonal.h"

#include <numbers>

#include "shapes.h"

namespace vxo::artgen {
namespace {

using namespace shape;
constexpr float kPi = std::numbers::pi_v<float>;

// Turns a signed distance into a ramp one pixel wide centred on the edge: 0.5 inside gives 1, the
// edge itself 0.5, and 0.2 outside gives 0.3.
float coverage(float d) { return std::clamp(0.5f - d, 0.f, 1.f); }

// Paints colour c where `sdf` is inside, within `box`, at opacity a.
template <class F>
void paintShape(Layer& l, F sdf, gfx::Rect box, Col c, float a) {
  // The colour's own alpha is multiplied in, so a translucent colour stays translucent at a = 1.
  l.Paint([&](float x, float y) { return WithAlpha(c, c.a * a * coverage(sdf({x, y}))); }, box);
}

}  // namespace

void Snowfall(Layer& l, const Palette& p, gfx::Rect box, int count, int seed, float opacity) {
  for (int i = 0; i < count; ++i) {
    // The second Hash argument keeps the properties of a flake apart: 1 is x, 2 is y, 3 opacity, 4
    // size and 5 rotation. Reusing a number for one flake would tie two properties together.
    const float x = static_cast<float>(box.Min.X) + Hash(i, 1, seed) * static_cast<float>(box.Dx());
    const float y = static_cast<float>(box.Min.Y) + Hash(i, 2, seed) * static_cast<float>(box.Dy());
    const float a = opacity * (0.35f + 0.65f * Hash(i, 3, seed));
    // Flakes 5, 28, 51 and so on become crystals, so a count of 5 or less draws dots only.
    if (i % 23 == 5) {
      // A crystal: three strokes through the centre, each with a short branch pair.
      const float len = 3.5f + 3 * Hash(i, 4, seed);
      const float turn = Hash(i, 5, seed) * kPi;
      auto crystal = [=](Vec q) {
        float d = 1e9f;
        for (int k = 0; k < 3; ++k) {
          // The lines are 60 degrees apart and run through the centre, so three of them make six
          // arms; min joins them into one shape.
          const float ang = turn + static_cast<float>(k) * kPi / 3;
          const Vec dir{std::cos(ang), std::sin(ang)};
          d = std::min(d, Line({x - dir.x * len, y - dir.y * len}, {x + dir.x * len, y + dir.y * len}, 0.9f)(q));
        }
        return d;
      };
      paintShape(l, crystal, Around(x - len, y - len, x + len, y + len), p.snow, a);
      continue;
    }
    // Multiplying the hash by itself favours small dots: a hash of 0.5 gives a radius of 1.0, not
    // the 1.4 halfway between 0.6 and 2.2.
    const float r = 0.6f + 1.6f * Hash(i, 4, seed) * Hash(i, 4, seed);
    // A soft dot: full in its core, fading over a pixel around it.
    l.Paint(
        [&](float px, float py) {
          // Opacity falls from full at 0.8 inside the radius to zero at 0.8 outside it.
          const float d = length(px - x, py - y) - r;
          return WithAlpha(p.snow, a * std::clamp(0.5f - d / 1.6f, 0.f, 1.f));
        },
        Around(x - r, y - r, x + r, y + r, 3));
  }
}

void SnowCap(Layer& l, const Palette& p, const std::function<float(float)>& edge, float depth, float x0, float x1,
             int seed, float opacity) {
  float top = 1e9f, bottom = -1e9f;
  // y grows downwards, so the smallest edge value is the top. This needs x0 <= x1; otherwise no
  // sample replaces the starting extremes that the paint box is built from.
  for (float x = x0; x <= x1; x += 1) top = std::min(top, edge(x)), bottom = std::max(bottom, edge(x));
  const auto lower = [&](float x) {
    // A lazy wave with the odd drip where the snow hangs over.
    const float wave = 0.65f + 0.25f * std::sin(x * 0.071f + static_cast<float>(seed)) +
                       0.1f * std::sin(x * 0.23f + static_cast<float>(seed) * 1.7f);
    // Only the crest of the sine above 0.85 counts, so drips are short and about 146 pixels apart,
    // adding at most 0.675 of the depth.
    const float drip = std::max(0.f, std::sin(x * 0.043f + static_cast<float>(seed) * 0.6f) - 0.85f) * 4.5f;
    return edge(x) + depth * (wave + drip);
  };
  l.Paint(
      [&](float x, float y) {
        // Runs per pixel and calls `edge` twice, once directly and once through lower(), so `edge`
        // should be cheap.
        const float e = edge(x), d = lower(x);
        // The first factor fades the snow in 1.8 pixels above the edge, so it sits on the surface;
        // the second fades it out at the wavy border.
        const float c = std::clamp(y - (e - 1.8f) + 0.5f, 0.f, 1.f) * std::clamp(d - y + 0.5f, 0.f, 1.f);
        // Lit from above, a cool shade where it turns under.
        const float t = std::clamp((y - e) / std::max(1.f, d - e), 0.f, 1.f);
        // Squaring t holds the shade back: halfway down, only a quarter of the tint is applied.
        const Col shade = Mix(p.snow, Mix(p.snow, p.aqua, 0.35f), t * t);
        return WithAlpha(shade, opacity * c);
      },
      Around(x0, top - 3, x1, bottom + depth * 1.6f, 1));
}

void Holly(Layer& l, const Palette& p, Vec c, float size) {
  // The angles mirror each other about the vertical, so the leaves rise to the right and left by
  // about 32 degrees.
  for (float ang : {-0.55f, 0.55f + kPi}) {
    const Vec dir{std::cos(ang), std::sin(ang)}, nrm{-dir.y, dir.x};
    const Vec mid{c.x + dir.x * size * 0.3f, c.y + dir.y * size * 0.3f};
    // A leaf is the overlap of two circles, which max() of their distances gives. At size 20 they
    // have radius 8 and lie 5.6 either side of the axis, leaving a lens 4.8 wide and about 11.4
    // long.
    const float off = size * 0.28f, r = size * 0.4f;
    auto a = Circle({mid.x + nrm.x * off, mid.y + nrm.y * off}, r);
    auto b = Circle({mid.x - nrm.x * off, mid.y - nrm.y * off}, r);
    auto leaf = [=](Vec q) { return std::max(a(q), b(q)); };
    const gfx::Rect box = Around(c.x - size, c.y - size, c.x + size, c.y + size);
    // Sampling at a shifted point moves the shape the other way, so this shadow falls 0.6 right
    // and 1.2 down. It comes before the leaf, which covers most of it.
    paintShape(l, [=](Vec q) { return leaf({q.x - 0.6f, q.y - 1.2f}); }, box, p.ink, 0.5f);
    l.Paint(
        [&](float x, float y) {
          const float t = std::clamp((y - (mid.y - r)) / (2 * r), 0.f, 1.f);
          return WithAlpha(Mix(Lighter(p.holly, 0.3f), Darker(p.holly, 0.3f), t), coverage(leaf({x, y})));
        },
        box);
    paintShape(l, Line(c, {c.x + dir.x * size * 0.55f, c.y + dir.y * size * 0.55f}, 0.8f), box,
               Darker(p.holly, 0.45f), 0.8f);
  }
  const float br = size * 0.12f;
  // Berries follow both leaves so that they lie over the stems; offsets are fractions of `size`.
  for (Vec o : {Vec{-0.12f, 0.02f}, Vec{0.1f, -0.03f}, Vec{0.0f, 0.14f}}) {
    const Vec b{c.x + o.x * size, c.y + o.y * size};
    const gfx::Rect box = Around(b.x - br, b.y - br, b.x + br, b.y + br);
    paintShape(l, Circle(b, br), box, p.berry, 1);
    paintShape(l, Circle({b.x - br * 0.35f, b.y - br * 0.35f}, br * 0.35f), box, {1, 1, 1, 1}, 0.6f);
  }
}

void Lights(Layer& l, const Palette& p, Vec a, Vec b, float sag, int bulbs) {
  const auto at = [&](float t) {
    // 4t(1 - t) is 0 at both ends and 1 in the middle, so `sag` is the drop in pixels below the
    // straight line at t = 0.5.
    return Vec{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t + sag * 4 * t * (1 - t)};
  };
  const gfx::Rect box = Around(a.x, std::min(a.y, b.y), b.x, std::max(a.y, b.y) + sag, 8);
  for (int i = 0; i < 40; ++i) {
    const Vec u = at(static_cast<float>(i) / 40), v = at(static_cast<float>(i + 1) / 40);
    // The small box around a segment spares testing its distance over the whole wire's area.
    paintShape(l, Line(u, v, 1.1f), box.Intersect(Around(u.x, u.y, v.x, v.y, 2)), p.ink, 0.85f);
  }
  const Col tones[3] = {p.berry, p.goldLight, Lighter(p.holly, 0.35f)};
  for (int i = 0; i < bulbs; ++i) {
    // The half step keeps bulbs off the wire's ends: four bulbs sit at t = 0.125, 0.375, 0.625 and
    // 0.875.
    const Vec c = at((static_cast<float>(i) + 0.5f) / static_cast<float>(bulbs));
    const Col tone = tones[i % 3];
    const Vec bulb{c.x, c.y + 3};
    // The glow goes first, under the socket, glass and highlight. The socket spans the wire 3
    // pixels above the bulb's centre, and the glass overlaps the socket's lower end, so no gap
    // shows.
    l.Paint(Radial(bulb, 9, WithAlpha(tone, 0.55f), WithAlpha(tone, 0), 0.7f), Around(bulb.x, bulb.y, bulb.x, bulb.y, 10));
    const gfx::Rect small = Around(bulb.x, bulb.y, bulb.x, bulb.y, 6);
    paintShape(l, Box(bulb.x - 1.2f, bulb.y - 4.5f, bulb.x + 1.2f, bulb.y - 2.5f, 0.5f), small, p.ink, 0.9f);
    paintShape(l, Ellipse(bulb, 2.4f, 3.2f), small, Lighter(tone, 0.25f), 1);
    paintShape(l, Circle({bulb.x - 0.7f, bulb.y - 1.1f}, 0.9f), small, {1, 1, 1, 1}, 0.7f);
  }
}

}  // namespace vxo::artgen
