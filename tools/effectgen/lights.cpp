// Things that glow: dust motes, embers, fireflies and runes.
#include <cmath>

#include "base/fmt.h"
#include "recipes.h"

namespace vxo::tools::effectgen {
namespace {

struct Light {
  RGB core, inner, halo;
  double coreShare;  // the core's radius, as a share of the picture's half size
};

// A light of n × n pixels: a bright core in a halo that fades out before the edge.
ui::gfx::RGBA light(int n, const Light& l) {
  Picture p(n, n);
  const double c = n / 2.0, core = std::max(0.35, c * l.coreShare);
  p.Glow(Circle(c, c, core), Radial(c, c, c, l.inner, l.halo), (c - core) * 0.5);
  p.Fill(Circle(c, c, core), Radial(c, c, core, l.core, l.inner), 1, 0.6);
  return p.Image();
}

void dust(std::vector<Art>& out) {
  const Light mote{{1.0, 0.97, 0.85}, {1.0, 0.86, 0.5}, {0.95, 0.68, 0.3}, 0.22};
  for (int n : {3, 5, 7}) out.push_back({Sprintf("dust/mote-%d.png", n), light(n, mote)});
}

void embers(std::vector<Art>& out) {
  const Light spark{{1.0, 0.97, 0.75}, {1.0, 0.72, 0.2}, {0.9, 0.25, 0.05}, 0.34};
  for (int n : {2, 3, 4, 5}) out.push_back({Sprintf("embers/spark-%d.png", n), light(n, spark)});
}

void fireflies(std::vector<Art>& out) {
  const Light glow{{1.0, 1.0, 0.85}, {0.9, 1.0, 0.45}, {0.55, 0.9, 0.2}, 0.2};
  for (int n : {5, 7, 9}) out.push_back({Sprintf("fireflies/glow-%d.png", n), light(n, glow)});
}

void runes(std::vector<Art>& out) {
  // Angular glyphs on a 10 × 10 grid, drawn at 8 × 9 into the middle of 14 × 14
  // pictures so that their glow has room.
  const std::vector<std::vector<std::pair<Pt, Pt>>> glyphs = {
      {{{4, 0}, {4, 10}}, {{4, 0}, {8, 3}}, {{4, 4}, {8, 7}}},
      {{{2, 0}, {2, 10}}, {{2, 0}, {8, 5}}, {{8, 5}, {2, 10}}},
      {{{1, 0}, {5, 10}}, {{5, 10}, {9, 0}}, {{3, 5}, {7, 5}}},
      {{{2, 0}, {8, 10}}, {{8, 0}, {2, 10}}, {{5, 0}, {5, 10}}},
      {{{5, 0}, {9, 5}}, {{9, 5}, {5, 10}}, {{5, 10}, {1, 5}}, {{1, 5}, {5, 0}}, {{5, 3}, {5, 7}}},
      {{{2, 0}, {2, 10}}, {{8, 0}, {8, 10}}, {{2, 1}, {8, 7}}},
  };
  for (size_t i = 0; i < glyphs.size(); ++i) {
    std::vector<Shape> strokes;
    for (auto [a, b] : glyphs[i]) {
      strokes.push_back(Segment({3 + a.X * 0.8, 2.5 + a.Y * 0.9}, {3 + b.X * 0.8, 2.5 + b.Y * 0.9}, 1.1));
    }
    const Shape glyph = Union(std::move(strokes));
    Picture p(14, 14);
    p.Glow(glyph, Flat({0.2, 0.5, 1.0}), 0.9, 0.55);
    p.Fill(glyph, Radial(7, 7, 7, {0.95, 1.0, 1.0}, {0.6, 0.88, 1.0}), 1, 0.3);
    out.push_back({Sprintf("runes/rune-%d.png", static_cast<int>(i) + 1), p.Image()});
  }
}

}  // namespace

void Lights(std::vector<Art>& out) {
  dust(out);
  embers(out);
  fireflies(out);
  runes(out);
}

}  // namespace vxo::tools::effectgen
