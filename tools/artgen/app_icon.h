// The application's icon: a gold "V" under a star on a night-blue tile framed in gold,
// drawn afresh at each size so that the small ones stay crisp.
#pragma once

#include "palette.h"
#include "raster.h"

namespace vxo::artgen {

Layer DrawAppIcon(const Palette& p, int size);

}  // namespace vxo::artgen
