// Snow flakes, rain streaks and fog clouds.
#include <cmath>
#include <numbers>

#include "base/fmt.h"
#include "recipes.h"

namespace vxo::tools::effectgen {
namespace {

using std::numbers::pi;

constexpr RGB kSnow{1, 1, 1}, kSnowEdge{0.8, 0.88, 1.0};

// A six-armed crystal of radius r around (c, c); `branches` adds a pair of twigs to
// each arm.
Shape crystal(double c, double r, bool branches) {
  std::vector<Shape> parts{Circle(c, c, r * 0.24)};
  for (int k = 0; k < 6; ++k) {
    const double a = -pi / 2 + k * pi / 3, dx = std::cos(a), dy = std::sin(a);
    parts.push_back(Segment({c, c}, {c + dx * r, c + dy * r}, r * 0.2));
    if (!branches) continue;
    const double at = r * 0.58, len = r * 0.34;
    for (double side : {-1.0, 1.0}) {
      const double b = a + side * pi / 3;
      const Pt from{c + dx * at, c + dy * at};
      parts.push_back(Segment(from, {from.X + std::cos(b) * len, from.Y + std::sin(b) * len}, r * 0.15));
    }
  }
  return Union(std::move(parts));
}

void snow(std::vector<Art>& out) {
  for (int n : {3, 5, 7, 9}) {
    Picture p(n, n);
    const double c = n / 2.0;
    const Shade shade = Radial(c, c, c, kSnow, kSnowEdge);
    if (n <= 5) {
      // Small flakes are soft dots: a crystal that small would only blur.
      p.Glow(Circle(c, c, n * 0.12), shade, n * 0.2);
    } else {
      Shape flake = crystal(c, c - 0.6, n >= 9);
      p.Glow(Circle(c, c, 0.5), Flat(kSnowEdge), c * 0.45, 0.45);
      p.Fill(flake, shade, 1, 0.35);
    }
    out.push_back({Sprintf("snow/flake-%d.png", n), p.Image()});
  }
}

void rain(std::vector<Art>& out) {
  struct Streak {
    int w, h;
  };
  for (Streak s : {Streak{4, 16}, Streak{4, 20}, Streak{5, 24}}) {
    Picture p(s.w, s.h);
    // Slanted as the wind carries it; the head below, the tail fading out above it.
    const double slant = (s.h - 3) * 0.1;
    const Pt top{s.w / 2.0 - slant / 2, 1}, head{s.w / 2.0 + slant / 2, s.h - 1.6};
    const Shape line = Segment(top, head, 0.85);
    const auto tail = [&](double y) { return std::pow(std::clamp((y - top.Y) / (head.Y - top.Y), 0.0, 1.0), 1.6); };
    p.Paint([&](double x, double y) { return 0.3 * tail(y) * std::exp(-std::pow(std::max(line(x, y), 0.0), 2)); },
            Flat({0.6, 0.72, 0.95}));
    p.Paint([&](double x, double y) { return tail(y) * Edge(line(x, y), 0.3); },
            Linear(top.X, top.Y, head.X, head.Y, {0.7, 0.8, 1.0}, {0.95, 0.98, 1.0}));
    p.Fill(Circle(head.X, head.Y - 0.3, 0.65), Flat({1, 1, 1}), 0.9, 0.3);
    out.push_back({Sprintf("rain/streak-%dx%d.png", s.w, s.h), p.Image()});
  }
}

// A number from 0 to 1 that depends only on its inputs: the scatter of the puffs.
double scatter(int i, int seed) {
  const double v = std::sin(i * 12.9898 + seed * 78.233) * 43758.5453;
  return v - std::floor(v);
}

void fog(std::vector<Art>& out) {
  struct Cloud {
    int w, h, puffs;
  };
  int index = 1;
  for (Cloud c : {Cloud{260, 110, 7}, Cloud{220, 90, 6}, Cloud{300, 130, 8}}) {
    Picture p(c.w, c.h);
    const double soft = c.h * 0.42;  // the edge fades over this many pixels
    // Three layers, back to front: a flat base, the billows along it, a few bright
    // tops. Every layer's faded edge stays inside the picture.
    std::vector<Shape> base{Ellipse(c.w * 0.5, c.h * 0.62, c.w * 0.5 - soft * 0.55, c.h * 0.2)};
    std::vector<Shape> billows, tops;
    for (int i = 0; i < c.puffs; ++i) {
      const double t = (i + 0.5) / c.puffs, arch = std::sin(pi * t);
      const double r = c.h * (0.13 + 0.1 * arch) * (0.85 + 0.3 * scatter(i, index));
      const double x = soft * 0.5 + r + (c.w - soft - 2 * r) * t;
      const double y = c.h * 0.62 - c.h * 0.12 * arch + c.h * 0.05 * (scatter(i, index + 7) - 0.5);
      billows.push_back(Circle(x, y, r));
      if (i % 2 == 1) tops.push_back(Circle(x + r * 0.2, y - r * 0.35, r * 0.55));
    }
    const Shade grey = Linear(0, c.h * 0.25, 0, c.h * 0.85, {0.97, 0.98, 1.0}, {0.7, 0.75, 0.84});
    p.Fill(Union(std::move(base)), grey, 0.45, soft);
    p.Fill(Union(std::move(billows)), grey, 0.5, soft * 0.8);
    p.Fill(Union(std::move(tops)), Flat({1, 1, 1}), 0.3, soft * 0.6);
    out.push_back({Sprintf("fog/cloud-%d.png", index++), p.Image()});
  }
}

}  // namespace

void Weather(std::vector<Art>& out) {
  snow(out);
  rain(out);
  fog(out);
}

}  // namespace vxo::tools::effectgen
