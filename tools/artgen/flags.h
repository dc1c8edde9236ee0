// The language buttons' flags, drawn simply: "crosses" (a blue field with diagonal and
// upright crosses) and "stripes" (white, blue and red bands). Which pattern a language
// wears is in the image's "patterns".
#pragma once

#include "base/error.h"
#include "paint.h"

namespace vxo::artgen {

// The flag of the language `look.table`.
[[nodiscard]] Result<Layer> DrawFlag(const Look& look, const ImageSpec& spec, State state);

}  // namespace vxo::artgen
