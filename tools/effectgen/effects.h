// The pictures of every shipped effect, in the sizes and frame counts its settings expect.
#pragma once

#include <string>
#include <vector>

#include "ui/gfx/image.h"

namespace vxo::tools::effectgen {

struct Art {
  std::string Path;  // below the animations folder: "snow/flake-3.png"
  ui::gfx::RGBA Image;
};

std::vector<Art> AllArt();

}  // namespace vxo::tools::effectgen
