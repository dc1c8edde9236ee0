// The frame's last step before the screen: premultiplied RGBA to the premultiplied
// BGRA that 32-bit display surfaces hold (blue first in memory).
#pragma once

#include <cstdint>

#include "ui/gfx/image.h"

namespace vxo::ui::gfx {

// Writes every pixel of `src` to `dst` (width × 4 bytes per row, rows top-down, no gaps)
// with red and blue swapped.
void ToBGRA(const RGBA& src, uint8_t* dst);

}  // namespace vxo::ui::gfx
