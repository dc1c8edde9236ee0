// The launcher's buttons: text buttons (a gold "primary" plate or a night-blue
// "secondary" one), the round close button of a panel, the class tiles of the Quick
// Login editor, and the pieces of the progress bar.
#pragma once

#include "base/error.h"
#include "paint.h"

namespace vxo::artgen {

[[nodiscard]] Result<Layer> DrawButton(const Look& look, const ImageSpec& spec, State state);
[[nodiscard]] Result<Layer> DrawCloseButton(const Look& look, const ImageSpec& spec, State state);
[[nodiscard]] Result<Layer> DrawClassButton(const Look& look, const ImageSpec& spec, State state);
// "start" (rounded left end), "fill" (a tile repeated along the bar) or "end" (rounded
// right end with a bright head). All three share one vertical gradient so they join.
[[nodiscard]] Result<Layer> DrawProgress(const Look& look, const ImageSpec& spec);

}  // namespace vxo::artgen
