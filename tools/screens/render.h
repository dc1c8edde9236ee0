// The window's screens drawn in memory from the compiled-in theme and layout: the main
// view in each phase and every panel over it, with sample texts from the language
// files, composed exactly as the window composes its frame. No effects play and no
// clock is read, so a screen comes out the same on every run and every machine (text
// is drawn with the compiled-in face, which is also what a player on Linux sees).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "ui/gfx/image.h"

namespace vxo::tools::screens {

// One screen: what shows, in which interface language, at which display scale.
struct Shot {
  // "main-loading", "main-updating", "main-ready", "main-launching" (the main view in
  // that phase), or a panel over the main view in phase "ready": "error", "confirm",
  // "login", "quickLogin", "profile", and "error-over-login" (the message panel over
  // the sign-in panel); "christmas": the main view ready in the Christmas theme, with the
  // snow its layout places; "tooltip": the main view ready with the repair button's
  // tooltip showing; "info": the information panel for a sent log (F8) with its
  // reference; "focus": the sign-in panel with the keyboard on its sign-in button;
  // "christmas-quickLogin": the Quick Login editor half filled in, in the Christmas theme.
  std::string Screen;
  std::string Language;  // "en", "ru"
  double Scale = 1;      // 1 or 1.5
  bool operator==(const Shot&) const = default;
};

// Every screen name, in the order above.
const std::vector<std::string>& ScreenNames();
// The scales the pictures are made at.
inline constexpr double kScales[] = {1, 1.5};

// Every screen in every enabled language at every scale.
[[nodiscard]] Result<std::vector<Shot>> AllShots();
// What the golden images hold: "main-ready" and "login" in English and Russian at scale 1.
std::vector<Shot> GoldenShots();

// "<screen>-<language>@<scale>x.png": "main-ready-en@1x.png", "login-ru@1.5x.png".
std::string FileName(const Shot& shot);

// The device-size frame (premultiplied RGBA, the scene's size times the scale, rounded
// half up) the window shows for `shot`. Errors: an unknown screen or language, a scale
// below 1, and whatever the views report while building.
[[nodiscard]] Result<ui::gfx::RGBA> Render(const Shot& shot);

}  // namespace vxo::tools::screens
