// Internal to effectgen: the recipes of the effect pictures, one family per file, and
// the strip helper they share.
#pragma once

#include <vector>

#include "effects.h"
#include "paint.h"
#include "shapes.h"

namespace vxo::tools::effectgen {

void Weather(std::vector<Art>& out);   // snow, rain, fog
void Lights(std::vector<Art>& out);    // dust, embers, fireflies, runes
void Fallers(std::vector<Art>& out);   // leaves, sakura petals, feathers, hearts
void Confetti(std::vector<Art>& out);  // confetti and confetti-burst
void Wings(std::vector<Art>& out);     // bats, butterflies

// A strip of `frames` frames of w × h side by side: draw(picture, x0, i) paints frame
// i, whose left edge is at x0; it cannot paint outside the frame.
template <class Draw>
ui::gfx::RGBA Strip(int w, int h, int frames, Draw draw) {
  Picture p(w * frames, h);
  for (int i = 0; i < frames; ++i) {
    p.Clip(ui::gfx::Rect::XYWH(i * w, 0, w, h));
    draw(p, static_cast<double>(i * w), i);
  }
  return p.Image();
}

}  // namespace vxo::tools::effectgen
