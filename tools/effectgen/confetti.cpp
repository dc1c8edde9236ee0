// Confetti: paper pieces that tumble. Six frames are half a flip and half a turn in the
// plane, which brings a flat piece back to where it started, so the strip loops.
#include <cmath>
#include <numbers>

#include "base/fmt.h"
#include "recipes.h"

namespace vxo::tools::effectgen {
namespace {

using std::numbers::pi;

struct Piece {
  RGB colour;
  double halfLong, halfShort;  // pixels; equal halves make a round sequin
  double angle;                // in the plane at the first frame
};

ui::gfx::RGBA piece(const Piece& k) {
  return Strip(8, 8, 6, [&](Picture& p, double x0, int f) {
    const double flip = std::cos(f * pi / 6);
    // Edge on it is still a sliver, never nothing.
    const double face = std::max(std::abs(flip), 0.16);
    const Frame at{x0 + 4, 4, k.angle + f * pi / 6, face, 1};
    const Shape shape = k.halfLong == k.halfShort
                            ? Ellipse(x0 + 4, 4, k.halfLong * face, k.halfLong, k.angle + f * pi / 6)
                            : Polygon(at({{-k.halfShort, -k.halfLong},
                                          {k.halfShort, -k.halfLong},
                                          {k.halfShort, k.halfLong},
                                          {-k.halfShort, k.halfLong}}));
    // Lit when it faces us, darker as it turns away; a sheen runs across it.
    const RGB lit = Times(k.colour, 0.62 + 0.38 * std::abs(flip));
    const Pt a = at({-k.halfShort, -k.halfLong}), b = at({k.halfShort, k.halfLong});
    p.Fill(shape, Linear(a.X, a.Y, b.X, b.Y, Mix(lit, {1, 1, 1}, 0.35 * std::abs(flip)), Times(lit, 0.85)), 1, 0.3);
  });
}

}  // namespace

void Confetti(std::vector<Art>& out) {
  const Piece pieces[] = {
      {{0.95, 0.22, 0.3}, 2.9, 1.5, 0.3},    // red strip
      {{0.25, 0.5, 0.98}, 2.6, 1.8, 1.1},    // blue square-ish
      {{0.28, 0.82, 0.38}, 3.0, 1.2, -0.5},  // green ribbon
      {{1.0, 0.84, 0.18}, 2.3, 2.3, 0.0},    // gold sequin
      {{0.72, 0.36, 0.95}, 2.8, 1.6, 0.8},   // violet strip
  };
  for (const char* folder : {"confetti", "confetti-burst"}) {
    for (int i = 0; i < 5; ++i) out.push_back({Sprintf("%s/piece-%d.png", folder, i + 1), piece(pieces[i])});
  }
}

}  // namespace vxo::tools::effectgen
