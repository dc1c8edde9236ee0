/*
 * Tells whether an image is free of transparency, stopping at the first alpha byte below 255.
 */
#include "ui/gfx/image.h"

namespace vxo::ui::gfx {

bool RGBA::Opaque() const {
  for (int y = 0; y < Height(); ++y) {
    const uint8_t* row = Pix.data() + static_cast<size_t>(y) * static_cast<size_t>(Stride);
    for (int x = 0; x < Width(); ++x) {
      if (row[x * 4 + 3] != 0xff) return false;
    }
  }
  return true;
}

}  // namespace vxo::ui::gfx
