// Things that tumble down: leaves (turning strips), sakura petals, feathers, hearts.
#include <cmath>
#include <numbers>

#include "base/fmt.h"
#include "recipes.h"

namespace vxo::tools::effectgen {
namespace {

using std::numbers::pi;

// The outline of a blade along the x axis from x0 to x1: `halfWidth(s)` across at
// s = 0 (x0) to 1 (x1), both sides alike.
template <class Width>
std::vector<Pt> blade(double x0, double x1, Width halfWidth, int steps = 24) {
  std::vector<Pt> pts;
  for (int i = 0; i <= steps; ++i) {
    const double s = static_cast<double>(i) / steps;
    pts.push_back({x0 + (x1 - x0) * s, -halfWidth(s)});
  }
  for (int i = steps - 1; i > 0; --i) {
    const double s = static_cast<double>(i) / steps;
    pts.push_back({x0 + (x1 - x0) * s, halfWidth(s)});
  }
  return pts;
}

struct Leaf {
  RGB base, tip;
  double width;  // the half width at the widest, pixels
  int lobes;     // 0: a smooth edge
};

// A leaf 11.4 pixels long along x, its stalk towards -x, centred on the origin.
std::vector<Pt> leafOutline(const Leaf& l) {
  return blade(-5.2, 6.2, [&](double s) {
    const double w = l.width * std::pow(std::sin(pi * std::pow(s, 0.85)), 0.9);
    return l.lobes == 0 ? w : w * (0.78 + 0.22 * std::abs(std::cos(pi * l.lobes * s)));
  });
}

void leaves(std::vector<Art>& out) {
  const Leaf kinds[] = {
      {{0.62, 0.16, 0.05}, {0.95, 0.42, 0.1}, 3.2, 0},   // beech, red to orange
      {{0.8, 0.5, 0.06}, {1.0, 0.8, 0.25}, 3.9, 0},      // birch, gold
      {{0.5, 0.08, 0.06}, {0.86, 0.22, 0.12}, 4.2, 3},   // oak, deep red
      {{0.45, 0.28, 0.1}, {0.8, 0.55, 0.22}, 3.6, 4},    // oak, brown
  };
  for (int i = 0; i < 4; ++i) {
    const Leaf& l = kinds[i];
    ui::gfx::RGBA img = Strip(16, 16, 8, [&](Picture& p, double x0, int f) {
      // Eight frames are one turn in the plane and one flip over: the leaf narrows
      // to its edge and shows its paler back.
      const double turn = f * pi / 4 + i * 0.8, flip = std::cos(f * pi / 4 + i * 0.5);
      const Frame at{x0 + 8, 8, turn, 1, std::copysign(std::max(std::abs(flip), 0.18), flip)};
      const double shade = flip < 0 ? 0.78 : 1;
      const Shape leaf = Polygon(at(leafOutline(l)));
      const Pt a = at({-5.2, 0}), b = at({6.2, 0});
      p.Fill(Segment(at({-7, 0.3}), a, 0.75), Flat(Times(l.base, 0.7)));
      p.Fill(leaf, Linear(a.X, a.Y, b.X, b.Y, Times(l.base, shade), Times(l.tip, shade)), 1, 0.3);
      // The midrib and side veins, darker, only inside the leaf.
      std::vector<Shape> veins{Segment(a, at({5.2, 0}), 0.55)};
      for (double s : {-3.0, 0.0, 2.8}) {
        for (double side : {-1.0, 1.0}) veins.push_back(Segment(at({s, 0}), at({s + 2.2, side * l.width * 0.8}), 0.4));
      }
      p.Fill(Intersect(Union(std::move(veins)), Grown(leaf, -0.4)), Flat(Times(l.base, 0.6 * shade)),
             flip < 0 ? 0.3 : 0.55);
    });
    out.push_back({Sprintf("leaves/leaf-%d.png", i + 1), img});
  }
}

void sakura(std::vector<Art>& out) {
  // A petal 10 pixels long: narrow at its base (-x), widest past its middle, its blunt
  // tip notched.
  const auto width = [](double s) {
    const double t = (s - 0.6) / 0.6;
    return 3.1 * std::pow(s, 0.25) * std::sqrt(std::max(0.0, 1 - t * t));
  };
  for (int i = 0; i < 6; ++i) {
    // Each petal seen at another angle, some tilted away (narrower).
    const Frame at{6, 6, i * pi / 3 + 0.3, 1, 1 - 0.1 * (i % 4)};
    Picture p(12, 12);
    const Shape outline = Polygon(at(blade(-5, 5, width)));
    const Shape petal = Minus(outline, Polygon(at({{3.3, 0}, {5.8, -1.5}, {5.8, 1.5}})));
    const Pt base = at({-5, 0}), tip = at({5, 0});
    p.Fill(petal, Linear(base.X, base.Y, tip.X, tip.Y, {0.95, 0.5, 0.66}, {1.0, 0.9, 0.93}), 1, 0.35);
    p.Fill(Intersect(Segment(base, at({1.5, 0}), 0.5), petal), Flat({0.93, 0.45, 0.6}), 0.35);
    out.push_back({Sprintf("sakura/petal-%d.png", i + 1), p.Image()});
  }
}

void feathers(std::vector<Art>& out) {
  const RGB tints[] = {{1, 1, 1},          {0.96, 0.96, 1.0}, {1.0, 0.97, 0.9},
                       {0.93, 0.94, 0.97}, {1, 1, 1},         {0.98, 0.95, 0.92}};
  for (int i = 0; i < 6; ++i) {
    const Frame at{10, 10, i * pi / 6 + pi / 12, 1, i % 2 == 0 ? 1.0 : -1.0};
    Picture p(20, 20);
    // The vane: wider on one side of the shaft, curving a little, from -6 to the tip at 9.
    const auto vaneEdge = [](double s, double width) {
      return Pt{-6 + 15 * s, width * std::pow(std::sin(pi * std::pow(s, 0.8)), 0.8) + 0.4 * s * s};
    };
    std::vector<Pt> vane;
    for (int k = 0; k <= 20; ++k) vane.push_back(vaneEdge(k / 20.0, -2.8));
    for (int k = 19; k > 0; --k) vane.push_back(vaneEdge(k / 20.0, 2.2));
    // Two splits where the barbs part.
    const Shape splits = Union({Polygon(at({{-0.5, -0.2}, {1.5, -3.5}, {2.3, -3.5}})),
                                Polygon(at({{3.5, 0.5}, {5.2, 3}, {5.8, 2.6}}))});
    const Shape body = Minus(Polygon(at(vane)), splits);
    const Pt root = at({-9, 0}), mid = at({0, -1.5}), edge = at({0, 2});
    p.Fill(body, Linear(mid.X, mid.Y, edge.X, edge.Y, tints[i], Times(tints[i], 0.82)), 0.95, 0.45);
    // Barbs: fine darker lines leaving the shaft towards the tip.
    std::vector<Shape> barbs;
    for (double u = -5; u < 8; u += 1.6) {
      for (double side : {-1.0, 1.0}) barbs.push_back(Segment(at({u, 0}), at({u + 2.2, side * 3}), 0.3));
    }
    p.Fill(Intersect(Union(std::move(barbs)), body), Flat({0.6, 0.62, 0.7}), 0.5);
    // The shaft, thicker at its quill.
    p.Fill(Segment(root, at({-4, 0.05}), 0.85), Flat({0.78, 0.76, 0.74}));
    p.Fill(Segment(at({-4, 0.05}), at({8.5, 0.4}), 0.5), Flat({0.72, 0.72, 0.78}), 0.9);
    out.push_back({Sprintf("feathers/feather-%d.png", i + 1), p.Image()});
  }
}

void hearts(std::vector<Art>& out) {
  const RGB colours[] = {{0.86, 0.1, 0.2}, {1.0, 0.45, 0.65}, {0.93, 0.22, 0.45}, {1.0, 0.62, 0.74}};
  for (int i = 0; i < 4; ++i) {
    const int w = 9 + 2 * i, h = 8 + 2 * i;
    Picture p(w, h);
    const Shape heart = Heart(0.3, 0.3, w - 0.6, h - 0.6);
    const RGB c = colours[i];
    p.Fill(heart, Linear(0, 0, w * 0.3, h, Mix(c, {1, 1, 1}, 0.25), Times(c, 0.72)), 1, 0.35);
    // A soft gloss on the left lobe.
    p.Fill(Ellipse(w * 0.3, h * 0.3, w * 0.1, h * 0.07, -0.6), Flat({1, 1, 1}), 0.75, 0.5);
    out.push_back({Sprintf("hearts/heart-%dx%d.png", w, h), p.Image()});
  }
}

}  // namespace

void Fallers(std::vector<Art>& out) {
  leaves(out);
  sakura(out);
  feathers(out);
  hearts(out);
}

}  // namespace vxo::tools::effectgen
