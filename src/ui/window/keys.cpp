#include "ui/window/keys.h"

namespace vxo::ui::window {

std::vector<uint16_t> charUnits(uint32_t cp) {
  if (cp == 0 || cp == 0x7F || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  if (cp < 0x10000) return {static_cast<uint16_t>(cp)};
  cp -= 0x10000;
  // U+1F600 leaves 0xF600 after the subtraction: 0xD800 + 0x3D gives 0xD83D, and 0xDC00 + 0x200
  // gives 0xDE00.
  return {static_cast<uint16_t>(0xD800 + (cp >> 10)), static_cast<uint16_t>(0xDC00 + (cp & 0x3FF))};
}

}  // namespace vxo::ui::window
