#include "glyphs.h"

#include <functional>
#include <numbers>
#include <utility>

#include "base/fmt.h"
#include "shapes.h"

namespace vxo::artgen {
namespace {

using namespace shape;
constexpr float kPi = std::numbers::pi_v<float>;

// Line strokes: a thirteenth of the side, at least 1.4 pixels so small icons stay legible.
float stroke(const Frame& f) { return f.L(0.13f, 1.4f); }

void globe(Mask& m, const Frame& f) {
  // The floor of 1.2 pixels takes over below a side of 16, where 0.075 of the side would be
  // thinner.
  const float w = f.L(0.075f, 1.2f);
  const Vec c = f.P(0.5f, 0.5f);
  m.Add(Ring(c, f.L(0.4f), w));
  m.Add(Outline(Ellipse(c, f.L(0.17f), f.L(0.4f)), w));
  m.Add(Line(f.P(0.1f, 0.5f), f.P(0.9f, 0.5f), w));
  // The straight meridian and the two curved parallels need room, so a side under 24 gets only the
  // outline, the equator and the narrow ellipse.
  if (f.s >= 24) {
    m.Add(Line(f.P(0.5f, 0.1f), f.P(0.5f, 0.9f), w));
    // This ellipse and the next are centred near the top and bottom edges; only their arcs inside
    // the globe are wanted, and the Keep at the end removes the rest.
    m.Add(Outline(Ellipse(f.P(0.5f, 0.06f), f.L(0.38f), f.L(0.3f)), w));
    m.Add(Outline(Ellipse(f.P(0.5f, 0.94f), f.L(0.38f), f.L(0.3f)), w));
  }
  // Half a line width is added because the ring straddles its radius; without it the outer half of
  // the outline would be trimmed away.
  m.Keep(Circle(c, f.L(0.4f) + w / 2));
}

void person(Mask& m, const Frame& f) {
  const Vec head = f.P(0.5f, 0.32f);
  m.Add(Circle(head, f.L(0.17f)));
  // The body has its own mask so that the gap cut around the head does not erase the head itself.
  Mask body(m.W(), m.H());
  body.Add(Ellipse(f.P(0.5f, 0.95f), f.L(0.34f), f.L(0.38f)));
  // The ellipse reaches below the frame; this box gives the shoulders a flat base at 0.88.
  body.Keep(Box(f.x, f.y, f.x + f.s, f.y + f.L(0.88f)));
  body.Cut(Circle(head, f.L(0.17f) + f.L(0.06f, 1)));
  m.Union(body);
}

void chat(Mask& m, const Frame& f) {
  m.Add(Box(f.P(0.1f, 0.16f).x, f.P(0.1f, 0.16f).y, f.P(0.9f, 0.7f).x, f.P(0.9f, 0.7f).y, f.L(0.16f)));
  // The tail starts at 0.6, inside the bubble that ends at 0.7, so the two join without a gap.
  m.Add(Polygon({f.P(0.26f, 0.6f), f.P(0.5f, 0.6f), f.P(0.2f, 0.88f)}));
  for (float u : {0.32f, 0.5f, 0.68f}) m.Cut(Circle(f.P(u, 0.43f), f.L(0.065f, 1)));
}

void wrench(Mask& m, const Frame& f) {
  const Vec head = f.P(0.64f, 0.36f);
  m.Add(Circle(head, f.L(0.2f)));
  // The handle runs to the centre of the head, so it has to be added before the slot is cut. The
  // slot reaches 0.3 outwards against a head radius of 0.2 and so opens through the edge.
  m.Add(Line(f.P(0.22f, 0.78f), head, f.L(0.15f, 2)));
  // The jaw: a slot from the head's centre out to its upper right.
  m.Cut(Turned(Box(head.x - f.L(0.07f), head.y - f.L(0.3f), head.x + f.L(0.07f), head.y + f.L(0.02f)), head, kPi / 4));
}

void cross(Mask& m, const Frame& f) {
  m.Add(Line(f.P(0.26f, 0.26f), f.P(0.74f, 0.74f), stroke(f)));
  m.Add(Line(f.P(0.74f, 0.26f), f.P(0.26f, 0.74f), stroke(f)));
}

void minus(Mask& m, const Frame& f) { m.Add(Line(f.P(0.26f, 0.6f), f.P(0.74f, 0.6f), stroke(f))); }

void pencil(Mask& m, const Frame& f) {
  // Drawn lying with the tip to the left, then turned so the tip points down-left.
  const Vec c = f.P(0.5f, 0.5f);
  const float h = f.L(0.13f, 2.1f);
  // Only the x of these points is used; the parts lie along c.y until they are turned.
  const float tip = f.P(0.1f, 0).x, wood = f.P(0.3f, 0).x, end = f.P(0.76f, 0).x, cap = f.P(0.9f, 0).x;
  const float gap = f.L(0.045f, 0.8f);
  m.Add(Turned(Polygon({{tip, c.y}, {wood, c.y - h}, {wood, c.y + h}}), c, -kPi / 4));
  // Starting half a pixel early overlaps the tip, so no seam shows between the two after turning.
  m.Add(Turned(Box(wood - 0.5f, c.y - h, end, c.y + h), c, -kPi / 4));
  m.Add(Turned(Box(end + gap, c.y - h, cap, c.y + h, f.L(0.03f)), c, -kPi / 4));
}

void bin(Mask& m, const Frame& f) {
  m.Add(Line(f.P(0.2f, 0.27f), f.P(0.8f, 0.27f), f.L(0.085f, 1.3f)));
  m.Add(Box(f.P(0.4f, 0).x, f.P(0, 0.15f).y, f.P(0.6f, 0).x, f.P(0, 0.27f).y, f.L(0.03f)));
  m.Add(Polygon({f.P(0.27f, 0.35f), f.P(0.73f, 0.35f), f.P(0.68f, 0.88f), f.P(0.32f, 0.88f)}));
  for (float u : {0.42f, 0.58f}) m.Cut(Line(f.P(u, 0.46f), f.P(u, 0.77f), f.L(0.05f, 1)));
}

void shield(Mask& m, const Frame& f) {
  // The points go round the outline in one direction, from the top down the right side and up the
  // left; out of order, the polygon would cross itself.
  std::vector<Vec> pts = {f.P(0.5f, 0.08f), f.P(0.84f, 0.2f)};
  // The lower edge: two quadratic curves from the shoulders to the point at the bottom.
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i <= 10; ++i) {
      const float t = static_cast<float>(i) / 10.f;
      const Vec a = side == 0 ? f.P(0.84f, 0.5f) : f.P(0.5f, 0.94f);
      const Vec k = side == 0 ? f.P(0.82f, 0.78f) : f.P(0.18f, 0.78f);
      const Vec b = side == 0 ? f.P(0.5f, 0.94f) : f.P(0.16f, 0.5f);
      const float u = 1 - t;
      // Each curve runs from a to b and is pulled towards k. At t = 0.5 the weights are 0.25, 0.5
      // and 0.25, which puts the right side at (0.745, 0.75).
      pts.push_back({u * u * a.x + 2 * u * t * k.x + t * t * b.x, u * u * a.y + 2 * u * t * k.y + t * t * b.y});
    }
  }
  pts.push_back(f.P(0.16f, 0.2f));
  auto outer = Polygon(pts);
  m.Add(outer);
  // The inner line follows the edge a tenth of the side further in; under a side of 28 it is left
  // out.
  if (f.s >= 28) m.Cut(Outline(Grown(outer, -f.L(0.1f)), f.L(0.045f)));
}

void sword(Mask& m, const Frame& f) {
  // The sword is laid out upright, and each part is turned by the same angle about the same
  // centre; a part with another pivot would come away from the rest.
  const Vec c = f.P(0.5f, 0.5f);
  const float a = kPi / 4;
  m.Add(Turned(Polygon({f.P(0.5f, 0.02f), f.P(0.59f, 0.14f), f.P(0.59f, 0.62f), f.P(0.41f, 0.62f),
                        f.P(0.41f, 0.14f)}),
               c, a));
  m.Add(Turned(Box(f.P(0.26f, 0).x, f.P(0, 0.62f).y, f.P(0.74f, 0).x, f.P(0, 0.71f).y, f.L(0.035f)), c, a));
  m.Add(Turned(Box(f.P(0.45f, 0).x, f.P(0, 0.71f).y, f.P(0.55f, 0).x, f.P(0, 0.86f).y), c, a));
  m.Add(Turned(Circle(f.P(0.5f, 0.9f), f.L(0.075f, 1)), c, a));
}

void heal(Mask& m, const Frame& f) {
  m.Add(Box(f.P(0.37f, 0).x, f.P(0, 0.12f).y, f.P(0.63f, 0).x, f.P(0, 0.88f).y, f.L(0.05f)));
  m.Add(Box(f.P(0.12f, 0).x, f.P(0, 0.37f).y, f.P(0.88f, 0).x, f.P(0, 0.63f).y, f.L(0.05f)));
}

void star(Mask& m, const Frame& f) { m.Add(Star(f.P(0.5f, 0.54f), 5, f.L(0.45f), f.L(0.19f))); }

void coin(Mask& m, const Frame& f) {
  const Vec c = f.P(0.5f, 0.5f);
  m.Add(Circle(c, f.L(0.41f)));
  m.Cut(Ring(c, f.L(0.3f), f.L(0.055f, 1)));
  m.Cut(Polygon({f.P(0.5f, 0.34f), f.P(0.6f, 0.5f), f.P(0.5f, 0.66f), f.P(0.4f, 0.5f)}));
}

void exclaim(Mask& m, const Frame& f) {
  m.Add(Line(f.P(0.5f, 0.2f), f.P(0.5f, 0.58f), f.L(0.15f, 1.6f)));
  m.Add(Circle(f.P(0.5f, 0.78f), f.L(0.085f, 1)));
}

// The information sign: a dot above a stem, the exclamation mark's mirror image.
void info(Mask& m, const Frame& f) {
  m.Add(Circle(f.P(0.5f, 0.22f), f.L(0.085f, 1)));
  m.Add(Line(f.P(0.5f, 0.42f), f.P(0.5f, 0.8f), f.L(0.15f, 1.6f)));
}

}  // namespace

Result<Mask> Glyph(std::string_view name, int w, int h, Frame f) {
  static const std::vector<std::pair<std::string_view, std::function<void(Mask&, const Frame&)>>> glyphs = {
      {"globe", globe}, {"person", person}, {"chat", chat},   {"wrench", wrench}, {"cross", cross},
      {"minus", minus}, {"pencil", pencil}, {"bin", bin},     {"shield", shield}, {"sword", sword},
      {"heal", heal},   {"star", star},     {"coin", coin},   {"exclaim", exclaim},
      {"info", info}};
  for (const auto& [n, draw] : glyphs) {
    if (n != name) continue;
    Mask m(w, h);
    draw(m, f);
    return m;
  }
  return Fail(Errorf("there is no pictogram %q", name));
}

}  // namespace vxo::artgen
