// The whole art, rendered from the sources: every image of every theme in each of its
// states, at its path in the launcher's compiled-in tree, and the application icon.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "sources.h"
#include "ui/gfx/fonts.h"
#include "ui/gfx/image.h"

namespace vxo::artgen {

struct Picture {
  std::string path;  // "theme/VXOstrel/en/button_start_hover.png"
  gfx::RGBA image;
};

struct Art {
  std::vector<Picture> pictures;
  std::string iconPath;              // "app.ico"
  std::vector<gfx::RGBA> iconImages;  // one per size, in the sources' order
};

// Draws everything. Fails on an image the sources describe but no drawing knows (an
// unknown style, pictogram or flag pattern), naming the image.
[[nodiscard]] Result<Art> Render(const Sources& src, const gfx::FontSet& fonts);

}  // namespace vxo::artgen
