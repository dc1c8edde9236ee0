#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "ui/window/keys.h"

namespace vxo::ui::window {
namespace {

TEST(Keys, VirtualKeys) {
  struct Case {
    uint32_t keysym;
    int vk;
  } keys[] = {
      {XKB_KEY_BackSpace, 8}, {XKB_KEY_Tab, 9},   {XKB_KEY_ISO_Left_Tab, 9}, {XKB_KEY_Return, 13},
      {XKB_KEY_KP_Enter, 13}, {XKB_KEY_Escape, 27}, {XKB_KEY_End, 35},      {XKB_KEY_Home, 36},
      {XKB_KEY_Left, 37},     {XKB_KEY_Right, 39}, {XKB_KEY_Delete, 46},     {XKB_KEY_a, 65},
      {XKB_KEY_Z, 90},        {XKB_KEY_v, 0x56},  {XKB_KEY_F1, 112},        {XKB_KEY_F12, 123},
      {XKB_KEY_Up, 0},        {XKB_KEY_1, 0},     {XKB_KEY_Cyrillic_a, 0},
  };
  for (const Case& c : keys) EXPECT_EQ(virtualKeyFor(c.keysym), c.vk) << std::hex << c.keysym;
}

}  // namespace
}  // namespace vxo::ui::window
