// The contact sheet: every rendered image with its name and size on a neutral
// checkerboard, grouped by folder, so the whole art can be reviewed in one picture.
#pragma once

#include "catalog.h"
#include "ui/gfx/fonts.h"
#include "ui/gfx/image.h"

namespace vxo::artgen {

gfx::RGBA ContactSheet(const Art& art, const gfx::FontSet& fonts);

}  // namespace vxo::artgen
