// The application icon file: an ICO directory whose entries hold PNG images (the form
// Windows accepts for every size), and a reader of that directory for checking one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vxo::artgen {

// One image of an icon: its size in pixels (1 to 256) and its PNG file.
struct IconImage {
  int width = 0, height = 0;
  std::string png;
};

// The ICO file holding the images in the given order.
std::string WriteICO(const std::vector<IconImage>& images);

// One entry of an ICO directory.
struct IconEntry {
  int width = 0, height = 0;  // 256 where the directory writes 0
  int bitCount = 0;
  uint32_t size = 0, offset = 0;
  bool png = false;  // the data is a PNG file (else a bitmap)
};

// The directory of an ICO file. Fails when the header is not an icon's, the file ends
// before the directory does, or an entry's data lies outside the file.
[[nodiscard]] Result<std::vector<IconEntry>> ReadICODirectory(std::string_view data);

}  // namespace vxo::artgen
