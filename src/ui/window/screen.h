// Internal to the window: whether there is a screen to show a window on.
#pragma once

namespace vxo::ui::window {

// Linux: DISPLAY names an X server. Windows: always (a desktop session).
bool ScreenAvailable();

}  // namespace vxo::ui::window
