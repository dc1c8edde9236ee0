// Where the end-to-end tests of both systems click: the centres of the window's controls
// in the shipped layout at scale 1. The main view; the sign-in panel at (243, 59); the
// Quick Login editor at (159, 93); the profile name panel at (45, 173); a message box
// over the sign-in panel at (19, 117) or over the main view at (19, 200); the
// confirmation box at (19, 116).
#pragma once

namespace vxo::e2e {

// A point of the window, in its pixels at scale 1.
struct Point {
  int x, y;
};

namespace controls {

constexpr Point kFullCheck{600 + 43, 556 + 15};
constexpr Point kCancel{690 + 43, 556 + 15};
constexpr Point kRussian{54 + 16, 12 + 11};
constexpr Point kExit{764 + 13, 10 + 13};
constexpr Point kStart{600 + 88, 492 + 28};
constexpr Point kAccountField{243 + 157, 59 + 134};
constexpr Point kSlot3Name{243 + 157, 59 + 349};
constexpr Point kSlot3Button{243 + 32 + 229 + 8, 59 + 336 + 5 + 8};  // edit when empty, delete when saved
constexpr Point kEditorAccount{159 + 241, 93 + 96};
constexpr Point kEditorPassword{159 + 241, 93 + 146};
constexpr Point kEditorFirstIcon{159 + 77 + 28, 93 + 192 + 28};
constexpr Point kEditorSave{159 + 96 + 70, 93 + 296 + 20};
constexpr Point kProfileName{45 + 355, 173 + 74};
constexpr Point kProfileConfirm{45 + 205 + 70, 173 + 116 + 20};
constexpr Point kOKOverSignIn{19 + 380, 117 + 212};
constexpr Point kOKOverMain{19 + 380, 200 + 212};
constexpr Point kYes{19 + 220 + 70, 116 + 212};

}  // namespace controls
}  // namespace vxo::e2e
