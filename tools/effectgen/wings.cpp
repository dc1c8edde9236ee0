// Flyers seen from above, four frames a wing beat: bats and butterflies.
#include <cmath>

#include "base/fmt.h"
#include "recipes.h"

namespace vxo::tools::effectgen {
namespace {

// The wing beat: how open the wings are per frame (1 spread, towards 0 folded).
constexpr double kOpen[] = {1, 0.62, 0.22, 0.62};

void butterflies(std::vector<Art>& out) {
  struct Kind {
    const char* name;
    RGB inner, outer, border;
  };
  const Kind kinds[] = {
      {"orange", {0.85, 0.3, 0.04}, {1.0, 0.62, 0.16}, {0.16, 0.08, 0.04}},
      {"blue", {0.12, 0.3, 0.85}, {0.42, 0.72, 1.0}, {0.06, 0.08, 0.2}},
      {"yellow", {0.95, 0.7, 0.1}, {1.0, 0.95, 0.45}, {0.25, 0.18, 0.05}},
  };
  // The right wings, from the shoulder at the origin; the left ones are their mirror.
  const std::vector<Pt> fore{{0, -0.6}, {2.2, -3.7}, {5.2, -4.8}, {6.9, -3.9}, {6.4, -1.2}, {3.6, 0.9}, {0, 0.7}};
  const std::vector<Pt> hind{{0, 0.4}, {3.2, 0.9}, {5.2, 2.6}, {4.9, 5.0}, {2.8, 6.1}, {0.7, 4.8}};
  for (const Kind& k : kinds) {
    ui::gfx::RGBA img = Strip(16, 14, 4, [&](Picture& p, double x0, int f) {
      const double cx = x0 + 8, cy = 5.6, open = kOpen[f];
      // Folding wings show more of their paler underside.
      const double pale = (1 - open) * 0.35;
      for (double side : {-1.0, 1.0}) {
        const Frame at{cx + side * 0.4, cy, 0, side * open * 0.93, 1};
        for (const auto* wing : {&hind, &fore}) {
          const Shape shape = Polygon(at(*wing));
          // Nearly edge on, the dark border would hide the wing.
          p.Fill(shape, Flat(k.border), std::min(1.0, open * 1.6), 0.3);
          const Pt root = at({0, 0}), tip = at({6, wing == &fore ? -3.5 : 4});
          p.Fill(Grown(shape, -0.75 * open),
                 Linear(root.X, root.Y, tip.X, tip.Y, Mix(k.inner, {1, 1, 1}, pale), Mix(k.outer, {1, 1, 1}, pale)), 1,
                 0.4);
        }
        // Pale spots along the forewing's border.
        if (open > 0.5) {
          for (Pt s : {Pt{5.6, -3.9}, Pt{6.3, -2.6}}) {
            const Pt q = at(s);
            p.Fill(Circle(q.X, q.Y, 0.45 * open), Flat({1, 1, 0.92}), 0.85);
          }
        }
        p.Fill(Segment({cx + side * 0.3, 3.2}, {cx + side * 2.3, 1.3}, 0.45), Flat(k.border), 0.9);
        p.Fill(Circle(cx + side * 2.3, 1.3, 0.5), Flat(k.border));
      }
      p.Fill(Ellipse(cx, 7.2, 0.55, 3.6), Linear(cx, 3.6, cx, 10.8, {0.32, 0.24, 0.16}, {0.1, 0.07, 0.05}), 1, 0.3);
      p.Fill(Circle(cx, 3.4, 0.8), Flat({0.12, 0.08, 0.05}), 1, 0.3);
    });
    out.push_back({Sprintf("butterflies/%s.png", k.name), img});
  }
}

void bats(std::vector<Art>& out) {
  struct Size {
    const char* name;
    int w, h;
  };
  // The right wing spread level, in shares of the half span (x) and of the height (y)
  // from the shoulder: the leading edge to the wrist and the tip, then the trailing
  // edge back to the body, scalloped between the finger ends.
  const std::vector<Pt> wing{{0, -0.12}, {0.42, -0.3}, {1, 0.02},   {0.84, 0.12}, {0.76, 0.36},
                             {0.62, 0.2}, {0.5, 0.42}, {0.34, 0.24}, {0.18, 0.36}, {0, 0.3}};
  const Pt wrist{0.42, -0.3}, fingerEnds[] = {{1, 0.02}, {0.76, 0.36}, {0.5, 0.42}};
  // The beat: the wings' turn about the shoulder (negative raises them) and how much
  // of their span shows, per frame.
  const double raise[] = {-0.42, -0.06, 0.42, -0.06}, span[] = {0.86, 1, 0.9, 1};
  for (Size s : {Size{"bat-large", 22, 12}, Size{"bat-small", 16, 9}}) {
    ui::gfx::RGBA img = Strip(s.w, s.h, 4, [&](Picture& p, double x0, int f) {
      const double cx = x0 + s.w / 2.0, cy = s.h * 0.5, W = s.w / 2.0 - 1.2, H = s.h;
      std::vector<Shape> parts, bones;
      for (double side : {-1.0, 1.0}) {
        const Frame at{cx + side * 0.5, cy - 0.05 * H, side * raise[f], side * W * span[f], H * 0.62};
        parts.push_back(Polygon(at(wing)));
        for (Pt end : fingerEnds) bones.push_back(Segment(at(wrist), at(end), 0.35));
        // An ear.
        parts.push_back(Polygon(
            {{cx + side * 0.15, cy - 0.25 * H}, {cx + side * 0.95, cy - 0.52 * H}, {cx + side * 1.05, cy - 0.16 * H}}));
      }
      parts.push_back(Ellipse(cx, cy + 0.12 * H, 0.11 * W + 0.4, 0.3 * H));
      parts.push_back(Circle(cx, cy - 0.13 * H, 0.18 * H));
      const Shape bat = Union(std::move(parts));
      // A faint rim of light, so that the silhouette reads on a night sky too.
      p.Glow(bat, Flat({0.55, 0.45, 0.7}), 0.7, 0.35);
      p.Fill(bat, Linear(cx, cy - 0.45 * H, cx, cy + 0.5 * H, {0.33, 0.25, 0.4}, {0.08, 0.06, 0.11}), 1, 0.3);
      p.Fill(Intersect(Union(std::move(bones)), bat), Flat({0.38, 0.31, 0.45}), 0.55);
    });
    out.push_back({Sprintf("bats/%s.png", s.name), img});
  }
}

}  // namespace

void Wings(std::vector<Art>& out) {
  butterflies(out);
  bats(out);
}

}  // namespace vxo::tools::effectgen
