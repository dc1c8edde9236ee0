// A hand-made TrueType font for tests: known metrics and a known, tiny character set.
#pragma once

#include <string>

namespace vxo::ui::gfx::testing {

// One glyph, a solid box from (50, 0) to (450, 700) in an em of 1000 units with an
// advance of 500, mapped to "A" only, and kerned by -100 units after another "A";
// ascender 800, descender 200. Every other character is missing from it.
std::string BoxFont();

}  // namespace vxo::ui::gfx::testing
