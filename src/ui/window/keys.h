// Internal to the window: keyboard input in the terms the scene speaks. Keys are Windows
// virtual-key codes (see ui/gfx/input.h); characters are UTF-16 code units.
#pragma once

#include <cstdint>
#include <vector>

namespace vxo::ui::window {

// The virtual-key code of an X keysym, or 0 for keys the interface does not act on
// (linux/keysyms.cpp).
int virtualKeyFor(uint32_t keysym);

// The UTF-16 code units of a character typed (two halves beyond the BMP). Nothing for
// Delete (which is a key, not a character), for 0 and for values that are not Unicode
// scalar values.
std::vector<uint16_t> charUnits(uint32_t codepoint);

}  // namespace vxo::ui::window
