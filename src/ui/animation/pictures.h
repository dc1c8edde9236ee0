// Internal to the effect library: decoding an effect's pictures,
// cutting frame strips and resampling frames for a display scale.
#pragma once

#include <string_view>
#include <vector>

#include "assets/fs.h"
#include "base/error.h"
#include "ui/gfx/image.h"

namespace vxo::ui::animation {

// The picture at `path` decoded into premultiplied RGBA with its origin at 0,0. The
// error is the file system's or the decoder's, without the path.
[[nodiscard]] Result<gfx::RGBA> decodeRGBA(const assets::FS& fsys, std::string_view path);

// The picture cut into `n` frames of equal width side by side (whole-number width);
// below 2 the picture itself is the only frame.
std::vector<gfx::RGBA> cutFrames(const gfx::RGBA& picture, int n);

// The picture resampled to max(1, round(width × s)) × max(1, round(height × s)) pixels
// (rounding half away from zero) with the Catmull-Rom kernel, origin 0,0.
gfx::RGBA scaleImage(const gfx::RGBA& picture, double s);

}  // namespace vxo::ui::animation
