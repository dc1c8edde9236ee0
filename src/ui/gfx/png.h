// PNG decoding into premultiplied RGBA: the only image format the interface reads
// (theme art, effect pictures).
#pragma once

#include <string_view>

#include "base/error.h"
#include "ui/gfx/image.h"

namespace vxo::ui::gfx {

// Decodes a whole PNG file. Every pixel form (palette, grey, with or without alpha or
// transparency chunk, 16 bits) becomes 8-bit RGBA with premultiplied alpha, origin 0,0.
// A damaged or truncated file is an error ("png: ...").
[[nodiscard]] Result<RGBA> DecodePNG(std::string_view data);

// The image as a PNG file (8-bit RGBA with straight alpha, the format's own form).
[[nodiscard]] Result<std::string> EncodePNG(const RGBA& img);

}  // namespace vxo::ui::gfx
