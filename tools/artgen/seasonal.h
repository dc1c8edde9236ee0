// The Christmas details the scene and the panels share: falling snow, snow lying on an
// edge, a holly sprig and a string of lights.
#pragma once

#include <functional>

#include "paint.h"

namespace vxo::artgen {

// `count` soft flakes scattered over `box` (the same for the same seed), a few of
// them drawn as six-armed crystals.
void Snowfall(Layer& l, const Palette& p, gfx::Rect box, int count, int seed, float opacity);
// Snow lying on a surface whose top edge is `edge(x)`: a band about `depth` pixels deep
// with a wavy lower border, between x0 and x1.
void SnowCap(Layer& l, const Palette& p, const std::function<float(float)>& edge, float depth, float x0, float x1,
             int seed, float opacity = 1);
// A holly sprig (two leaves, three berries) centred at c, about `size` pixels across.
void Holly(Layer& l, const Palette& p, Vec c, float size);
// Small glowing bulbs in turn red, gold and green along a sagging wire from a to b.
void Lights(Layer& l, const Palette& p, Vec a, Vec b, float sag, int bulbs);

}  // namespace vxo::artgen
