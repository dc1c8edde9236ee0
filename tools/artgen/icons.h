// Icon buttons and class signs: a pictogram on a round gold-rimmed badge (the links), on
// a small square plate (the window controls), or bare (row controls, class signs).
#pragma once

#include "base/error.h"
#include "paint.h"

namespace vxo::artgen {

[[nodiscard]] Result<Layer> DrawIcon(const Look& look, const ImageSpec& spec, State state);

}  // namespace vxo::artgen
