// Fuzz target for the window icon: the ICO directory and the image it picks (PNG or
// bitmap) at both sizes the window asks for. A decoded image must hold exactly its
// width × height pixels, and the chosen entry must lie inside the file.
#include <cstdint>
#include <string_view>

#include "ui/window/icon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view ico(reinterpret_cast<const char*>(data), size);
  for (int want : {32, 16}) {
    if (auto entry = vxo::ui::window::iconFromICO(ico, want)) {
      if (entry->data() < ico.data() || entry->data() + entry->size() > ico.data() + ico.size()) __builtin_trap();
    }
    if (auto img = vxo::ui::window::decodeIcon(ico, want)) {
      if (img->width <= 0 || img->height <= 0) __builtin_trap();
      if (img->argb.size() != static_cast<size_t>(img->width) * static_cast<size_t>(img->height)) __builtin_trap();
    }
  }
  return 0;
}
