// The frame's last step before the screen: premultiplied RGBA to the premultiplied
// BGRA that 32-bit display surfaces hold (blue first in memory).
#pragma once

#include <cstdint>

#include "ui/gfx/image.h"

namespace vxo::ui::gfx {

// Writes the pixels of `src` inside `area` to the same places of `dst` (the width of
// `src` × 4 bytes per row, rows top-down, no gaps) with red and blue swapped; the rest
// of `dst` is left as it is.
void ToBGRA(const RGBA& src, uint8_t* dst, const Rect& area);

}  // namespace vxo::ui::gfx
