// Recipes of the placeholder pictures. Strips hold their frames side by side, each
// drawn only inside its own frame so that cutting the strip gives clean frames.
#include "effects.h"

#include <cmath>
#include <numbers>

#include "base/fmt.h"
#include "paint.h"

namespace vxo::tools::effectgen {
namespace {

using std::numbers::pi;

constexpr RGB kWhite{1, 1, 1};

// Each frame of a strip of `frames` frames of w × h, painted by `draw` with the
// frame's left edge and its index.
template <class Draw>
ui::gfx::RGBA strip(int w, int h, int frames, Draw draw) {
  Picture p(w * frames, h);
  for (int i = 0; i < frames; ++i) draw(p, ui::gfx::Rect::XYWH(i * w, 0, w, h), static_cast<double>(i * w), i);
  return p.Image();
}

// A soft round particle of n × n pixels with a bright centre.
ui::gfx::RGBA mote(int n, RGB colour, RGB centre, double core) {
  Picture p(n, n);
  double c = n / 2.0;
  p.Paint(Glow(c, c, c, core), colour);
  p.Paint(Glow(c, c, c * 0.5, 0.2), centre, 0.8);
  return p.Image();
}

void snow(std::vector<Art>& out) {
  for (int n : {3, 5, 7, 9}) out.push_back({Sprintf("snow/flake-%d.png", n), mote(n, kWhite, kWhite, 0.35)});
}

void dust(std::vector<Art>& out) {
  for (int n : {3, 5, 7}) {
    out.push_back({Sprintf("dust/mote-%d.png", n), mote(n, {1.0, 0.82, 0.42}, {1.0, 0.95, 0.75}, 0.2)});
  }
}

void embers(std::vector<Art>& out) {
  for (int n : {2, 3, 4, 5}) {
    out.push_back({Sprintf("embers/spark-%d.png", n), mote(n, {1.0, 0.5, 0.12}, {1.0, 0.9, 0.55}, 0.45)});
  }
}

void fireflies(std::vector<Art>& out) {
  for (int n : {5, 7, 9}) {
    out.push_back({Sprintf("fireflies/glow-%d.png", n), mote(n, {0.75, 1.0, 0.3}, {0.95, 1.0, 0.7}, 0.1)});
  }
}

void fog(std::vector<Art>& out) {
  struct Cloud {
    int w, h, puffs;
  };
  int index = 1;
  for (Cloud c : {Cloud{260, 110, 7}, Cloud{220, 90, 6}, Cloud{300, 130, 8}}) {
    Picture p(c.w, c.h);
    // Overlapping soft puffs along the middle, smaller towards the ends.
    for (int i = 0; i < c.puffs; ++i) {
      double t = (i + 0.5) / c.puffs;
      double r = c.h * (0.34 + 0.14 * std::sin(pi * t)) * (1 + 0.1 * std::sin(7.0 * i + index));
      double cx = c.w * (0.16 + 0.68 * t);
      double cy = c.h * (0.55 + 0.08 * std::cos(5.0 * i + index));
      p.Paint(Glow(cx, cy, r, 0.05), {0.92, 0.94, 0.97}, 0.45);
    }
    out.push_back({Sprintf("fog/cloud-%d.png", index++), p.Image()});
  }
}

void rain(std::vector<Art>& out) {
  struct Streak {
    int w, h;
  };
  for (Streak s : {Streak{4, 16}, Streak{4, 20}, Streak{5, 24}}) {
    Picture p(s.w, s.h);
    double x = s.w / 2.0;
    // Faint at the top, where the drop has been; full at its head below.
    p.Paint(FadeY(Line(x, 1, x, s.h - 1.5, s.w * 0.45), 0, s.h, 0.15, 1), {0.78, 0.86, 1.0});
    out.push_back({Sprintf("rain/streak-%dx%d.png", s.w, s.h), p.Image()});
  }
}

void hearts(std::vector<Art>& out) {
  const RGB colours[] = {{0.86, 0.1, 0.2}, {1.0, 0.45, 0.65}, {0.93, 0.22, 0.45}, {1.0, 0.62, 0.74}};
  for (int i = 0; i < 4; ++i) {
    int w = 9 + 2 * i, h = 8 + 2 * i;
    Picture p(w, h);
    p.Paint(Heart(0, 0, w, h), colours[i]);
    out.push_back({Sprintf("hearts/heart-%dx%d.png", w, h), p.Image()});
  }
}

void sakura(std::vector<Art>& out) {
  for (int i = 0; i < 6; ++i) {
    double a = i * pi / 6 + 0.2;
    Picture p(12, 12);
    // A petal with a notch at its outer tip.
    Shape petal = Minus(Ellipse(6, 6, 5, 3, a), Disc(6 + 5.2 * std::cos(a), 6 + 5.2 * std::sin(a), 1.3));
    p.Paint(petal, {1.0, 0.76, 0.82});
    p.Paint(Ellipse(6 - 2.5 * std::cos(a), 6 - 2.5 * std::sin(a), 2, 1.4, a), {1.0, 0.6, 0.72}, 0.6);
    out.push_back({Sprintf("sakura/petal-%d.png", i + 1), p.Image()});
  }
}

void feathers(std::vector<Art>& out) {
  for (int i = 0; i < 6; ++i) {
    double a = i * pi / 6 + pi / 12;
    double c = std::cos(a), s = std::sin(a);
    Picture p(20, 20);
    p.Paint(Ellipse(10 + 0.8 * c, 10 + 0.8 * s, 8, 3, a), {0.97, 0.97, 1.0}, 0.9);
    p.Paint(Line(10 - 9 * c, 10 - 9 * s, 10 + 8 * c, 10 + 8 * s, 0.8), {0.8, 0.8, 0.86});
    out.push_back({Sprintf("feathers/feather-%d.png", i + 1), p.Image()});
  }
}

void runes(std::vector<Art>& out) {
  struct Seg {
    double ax, ay, bx, by;
  };
  const std::vector<std::vector<Seg>> glyphs = {
      {{7, 2, 7, 12}, {7, 2, 11, 5}, {7, 6, 11, 9}},
      {{4, 2, 4, 12}, {4, 2, 10, 7}, {10, 7, 4, 12}},
      {{3, 2, 7, 12}, {7, 12, 11, 2}, {5, 7, 9, 7}},
      {{4, 2, 10, 12}, {10, 2, 4, 12}, {7, 2, 7, 12}},
      {{7, 2, 11, 7}, {11, 7, 7, 12}, {7, 12, 3, 7}, {3, 7, 7, 2}},
      {{4, 2, 4, 12}, {10, 2, 10, 12}, {4, 2, 10, 8}},
  };
  for (size_t i = 0; i < glyphs.size(); ++i) {
    Picture p(14, 14);
    for (const Seg& g : glyphs[i]) p.Paint(Line(g.ax, g.ay, g.bx, g.by, 3.2), {0.45, 0.75, 1.0}, 0.35);
    for (const Seg& g : glyphs[i]) p.Paint(Line(g.ax, g.ay, g.bx, g.by, 1.4), {0.75, 0.92, 1.0});
    out.push_back({Sprintf("runes/rune-%d.png", i + 1), p.Image()});
  }
}

void leaves(std::vector<Art>& out) {
  const RGB colours[] = {{0.82, 0.3, 0.08}, {0.9, 0.6, 0.12}, {0.66, 0.15, 0.08}, {0.74, 0.45, 0.15}};
  for (int i = 0; i < 4; ++i) {
    ui::gfx::RGBA img = strip(16, 16, 8, [&](Picture& p, ui::gfx::Rect frame, double x0, int f) {
      double a = f * pi / 4 + i * 0.4;  // an eighth of a turn per frame
      double c = std::cos(a), s = std::sin(a);
      p.Paint(Ellipse(x0 + 8, 8, 6.5, 3.2, a), colours[i], 1, frame);
      p.Paint(Line(x0 + 8 - 7 * c, 8 - 7 * s, x0 + 8 + 4 * c, 8 + 4 * s, 0.9), {0.45, 0.25, 0.1}, 1, frame);
    });
    out.push_back({Sprintf("leaves/leaf-%d.png", i + 1), img});
  }
}

std::vector<Art> confettiPieces(const char* folder) {
  const RGB colours[] = {{0.95, 0.25, 0.3}, {0.25, 0.5, 0.95}, {0.3, 0.8, 0.35}, {1.0, 0.85, 0.2}, {0.7, 0.35, 0.9}};
  std::vector<Art> out;
  for (int i = 0; i < 5; ++i) {
    ui::gfx::RGBA img = strip(8, 8, 6, [&](Picture& p, ui::gfx::Rect frame, double x0, int f) {
      // A flipping piece: its width follows the cosine of the turn, its shade too.
      double turn = std::abs(std::cos(f * pi / 6));
      double shade = 0.6 + 0.4 * turn;
      RGB c{colours[i].R * shade, colours[i].G * shade, colours[i].B * shade};
      p.Paint(Ellipse(x0 + 4, 4, std::max(0.5, 3.2 * turn), 2, 0.3 + 0.25 * i), c, 1, frame);
    });
    out.push_back({Sprintf("%s/piece-%d.png", folder, i + 1), img});
  }
  return out;
}

void butterflies(std::vector<Art>& out) {
  const RGB colours[] = {{1.0, 0.55, 0.1}, {0.3, 0.55, 1.0}, {1.0, 0.88, 0.25}};
  const char* names[] = {"orange", "blue", "yellow"};
  const double flap[] = {1, 0.65, 0.25, 0.65};
  for (int i = 0; i < 3; ++i) {
    ui::gfx::RGBA img = strip(16, 14, 4, [&](Picture& p, ui::gfx::Rect frame, double x0, int f) {
      double cx = x0 + 8, up = 3.4 * flap[f], low = 2.5 * flap[f];
      for (double side : {-1.0, 1.0}) {
        p.Paint(Ellipse(cx + side * (up + 0.4), 5.5, up, 3.2), colours[i], 1, frame);
        p.Paint(Ellipse(cx + side * (low + 0.3), 9.5, low, 2.3), colours[i], 0.85, frame);
        p.Paint(Line(cx, 4, cx + side * 2, 1.2, 0.6), {0.2, 0.12, 0.05}, 1, frame);
      }
      p.Paint(Line(cx, 4, cx, 11.5, 1.2), {0.2, 0.12, 0.05}, 1, frame);
    });
    out.push_back({Sprintf("butterflies/%s.png", names[i]), img});
  }
}

void bats(std::vector<Art>& out) {
  struct Size {
    const char* name;
    int w, h;
  };
  const double tips[] = {-0.4, 0.0, 0.35, 0.0};  // wing tip height per frame, share of the height
  for (Size s : {Size{"bat-large", 22, 12}, Size{"bat-small", 16, 9}}) {
    ui::gfx::RGBA img = strip(s.w, s.h, 4, [&](Picture& p, ui::gfx::Rect frame, double x0, int f) {
      double cx = x0 + s.w / 2.0, cy = s.h / 2.0;
      RGB dark{0.12, 0.1, 0.14};
      for (double side : {-1.0, 1.0}) {
        p.Paint(Triangle(cx + side * 0.8, cy - 1, cx + side * s.w * 0.46, cy + tips[f] * s.h, cx + side * s.w * 0.18,
                         cy + s.h * 0.3),
                dark, 1, frame);
      }
      p.Paint(Ellipse(cx, cy + 0.5, s.w * 0.08, s.h * 0.3), dark, 1, frame);
      p.Paint(Disc(cx, cy - s.h * 0.22, s.h * 0.16), dark, 1, frame);
    });
    out.push_back({Sprintf("bats/%s.png", s.name), img});
  }
}

}  // namespace

std::vector<Art> AllArt() {
  std::vector<Art> out;
  bats(out);
  butterflies(out);
  for (const char* folder : {"confetti", "confetti-burst"}) {
    for (Art& a : confettiPieces(folder)) out.push_back(std::move(a));
  }
  dust(out);
  embers(out);
  feathers(out);
  fireflies(out);
  fog(out);
  hearts(out);
  leaves(out);
  rain(out);
  runes(out);
  sakura(out);
  snow(out);
  return out;
}

}  // namespace vxo::tools::effectgen
