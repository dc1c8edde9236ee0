// The input vocabulary shared by the window and the widgets: cursor shapes and key
// modifiers. Keys themselves are Windows virtual-key codes (Backspace 8, Tab 9, Enter 13,
// Escape 27, End 35, Home 36, Left 37, Right 39, Delete 46, 'A'..'Z' 65-90, F1-F12 112-123).
#pragma once

namespace vxo::ui::gfx {

enum Cursor : int {
  CursorArrow = 0,  // the system arrow
  CursorHand = 1,   // the pointing hand over links and buttons
  CursorText = 2,   // the I-beam over text fields
};

struct KeyModifiers {
  unsigned bits = 0;
  // Whether every bit of `m` is set.
  constexpr bool Has(KeyModifiers m) const { return m.bits != 0 && (bits & m.bits) == m.bits; }
  friend constexpr KeyModifiers operator|(KeyModifiers a, KeyModifiers b) { return {a.bits | b.bits}; }
  constexpr bool operator==(const KeyModifiers&) const = default;
};

inline constexpr KeyModifiers ModShift{1};
inline constexpr KeyModifiers ModCtrl{2};
inline constexpr KeyModifiers ModAlt{4};

// The virtual-key codes the interface acts on.
namespace vk {
inline constexpr int Back = 8, Tab = 9, Return = 13, Escape = 27, End = 35, Home = 36, Left = 37, Right = 39,
                     Delete = 46, C = 0x43, V = 0x56, F1 = 112, F8 = 119, F9 = 120, F12 = 123;
}  // namespace vk

}  // namespace vxo::ui::gfx
