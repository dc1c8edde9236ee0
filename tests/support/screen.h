// The screen as it shows now (Windows test programs): under Wine, the X server's root
// window as the compositing manager painted it.
#pragma once

#include <cstdint>
#include <vector>

namespace vxo::testing {

// The pixels of the screen's rectangle at (left, top), `width` by `height`, as rows of
// BGRA bytes (top row first); empty when the rectangle is.
std::vector<uint8_t> ScreenPixels(int left, int top, int width, int height);

}  // namespace vxo::testing
