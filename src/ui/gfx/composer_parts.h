// Internal to the drawing code: the pieces of the frame composer that tests reach on
// their own: the keep mask (how much of an effect shows through the upper layer at each
// device pixel), the change detection between frames, and the per-chunk mixing of
// effects into the frame.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/gfx/image.h"

namespace vxo::ui::gfx {

// The Catmull-Rom weights of the four logical taps floor(c) − 1 .. floor(c) + 2 around a
// logical coordinate c.
struct KernelTaps {
  double w[4];
};
KernelTaps tapsAt(double c);

struct Keeper {
  std::vector<uint8_t> keep;  // one per device pixel: 255 = the effect shows fully, 0 = not at all
  Point size, logical;
  std::vector<double> xs, ys;  // per device column / row: the logical coordinate of its centre
  std::vector<int> x0s, y0s;   // their floors
  std::vector<KernelTaps> xTaps, yTaps;  // per device column / row: the kernel at its four taps
  std::vector<int16_t> uniform;  // per logical pixel: the alpha of its whole 4×4 block, or −1
  std::vector<uint8_t> rowMin, rowMax;  // per logical pixel: scratch extremes over 4 pixels of a row

  // The device rectangle whose keep values read the logical rectangle `r`.
  Rect affected(const Rect& r) const;
  // Recomputes the keep values of the device rectangle `r` from the upper layer.
  void update(const RGBA& upper, Rect r);
  void uniformBlocks(const RGBA& upper, const Rect& r);
};

// Reuses `old`'s buffers where their sizes fit.
Keeper newKeeper(Point logical, Point device, Keeper old, double scale);

// The alpha of the upper layer at a device pixel centre (logical coordinates), by the
// Catmull-Rom kernel over the taps inside the image, renormalised by their weights.
int coverage(const RGBA& upper, double x, double y);
// The same with the taps known: (x0, y0) = the floors, wx and wy = tapsAt of the coordinates.
int coverage(const RGBA& upper, int x0, int y0, const KernelTaps& wx, const KernelTaps& wy);

// The bounding rectangle of the pixels that differ between two equally sized images
// (all four bytes, or the alpha byte alone); empty when none does.
Rect changedRect(const RGBA& a, const RGBA& b);
Rect alphaChangedRect(const RGBA& a, const RGBA& b);

// Copies the rectangle's span of each of its rows between equally sized images.
void copyRect(RGBA& dst, const RGBA& src, const Rect& r);

// Whether each 64-byte chunk in [from, to) is "plain": no upper-layer content, so that
// changed effect pixels can be copied as they are.
void plainChunks(const RGBA& fullScaled, const RGBA& lowerScaled, const std::vector<uint8_t>& keep,
                 std::vector<uint8_t>& plain, size_t from, size_t to);

// Adds the effects' changes (work − lower) to the frame `dst`, chunk by chunk, through
// the keep mask.
void addEffects(RGBA& dst, const RGBA& work, const RGBA& lower, const std::vector<uint8_t>& keep,
                const std::vector<uint8_t>& plain);

}  // namespace vxo::ui::gfx
