#include "ui/window/screen.h"

#include <cstdlib>

namespace vxo::ui::window {

bool ScreenAvailable() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

}  // namespace vxo::ui::window
