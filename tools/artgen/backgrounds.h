// The large pictures: the scene behind the main view (night sky, moon, mountains, the
// title and a dark dock for the status line, progress bar and buttons) and the panels of
// the dialogs (a framed plate with a title, labels, wells behind the text fields and
// plates behind the saved-login rows). The "christmas" season adds snow, a warmer sky
// and small festive details.
#pragma once

#include "base/error.h"
#include "paint.h"

namespace vxo::artgen {

[[nodiscard]] Result<Layer> DrawScene(const Look& look, const ImageSpec& spec);
[[nodiscard]] Result<Layer> DrawPanel(const Look& look, const ImageSpec& spec);

}  // namespace vxo::artgen
