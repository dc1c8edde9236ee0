// Coverage masks (rendered glyphs) composited in one colour over an image.
#pragma once

#include <cstdint>

#include "ui/gfx/image.h"

namespace vxo::ui::gfx {

// An 8-bit coverage mask: `Width` × `Height` bytes, rows `Stride` bytes apart.
struct Mask {
  const uint8_t* Pix = nullptr;
  int Width = 0, Height = 0, Stride = 0;
};

// Composites `c` through the mask (source-over on premultiplied values) with the
// mask's top-left corner at (x, y); the parts outside `dst` are left out.
void DrawMask(RGBA& dst, int x, int y, const Mask& mask, Color c);

}  // namespace vxo::ui::gfx
