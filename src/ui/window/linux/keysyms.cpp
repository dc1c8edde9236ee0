// X keysyms (xkbcommon's names) to the virtual-key codes the scene speaks.
#include <xkbcommon/xkbcommon-keysyms.h>

#include "ui/gfx/input.h"
#include "ui/window/keys.h"

namespace vxo::ui::window {

int virtualKeyFor(uint32_t keysym) {
  if (keysym >= XKB_KEY_a && keysym <= XKB_KEY_z) return static_cast<int>(keysym - XKB_KEY_a) + 'A';
  if (keysym >= XKB_KEY_A && keysym <= XKB_KEY_Z) return static_cast<int>(keysym - XKB_KEY_A) + 'A';
  if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F12) return static_cast<int>(keysym - XKB_KEY_F1) + gfx::vk::F1;
  switch (keysym) {
    case XKB_KEY_BackSpace: return gfx::vk::Back;
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab: return gfx::vk::Tab;  // Shift+Tab
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter: return gfx::vk::Return;
    case XKB_KEY_Escape: return gfx::vk::Escape;
    case XKB_KEY_End:
    case XKB_KEY_KP_End: return gfx::vk::End;
    case XKB_KEY_Home:
    case XKB_KEY_KP_Home: return gfx::vk::Home;
    case XKB_KEY_Left:
    case XKB_KEY_KP_Left: return gfx::vk::Left;
    case XKB_KEY_Right:
    case XKB_KEY_KP_Right: return gfx::vk::Right;
    case XKB_KEY_Delete:
    case XKB_KEY_KP_Delete: return gfx::vk::Delete;
    default: return 0;
  }
}

}  // namespace vxo::ui::window
