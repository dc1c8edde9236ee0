// Decoding an effect's pictures and cutting frame strips.
#include "ui/animation/pictures.h"

#include <algorithm>

#include "ui/gfx/png.h"

namespace vxo::ui::animation {

Result<gfx::RGBA> decodeRGBA(const assets::FS& fsys, std::string_view path) {
  auto data = fsys.ReadFile(path);
  if (!data) return Fail(data);
  // The decoder already gives premultiplied RGBA; only the origin is made certain.
  auto img = gfx::DecodePNG(*data);
  if (!img) return Fail(img);
  // Moves only the origin to 0,0; the size and the pixels stay the same.
  img->Bounds = gfx::Rect::XYWH(0, 0, img->Width(), img->Height());
  return img;
}

std::vector<gfx::RGBA> cutFrames(const gfx::RGBA& picture, int n) {
  if (n < 2) return {picture};
  // Whole-number division: 10 px in 3 frames gives 3 px each and drops the last column.
  // Library::Load turns such widths away beforehand.
  int width = picture.Width() / n, height = picture.Height();
  std::vector<gfx::RGBA> frames;
  frames.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    gfx::RGBA frame = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, width, height));
    // An empty frame has no first element to take the address of.
    if (!frame.Pix.empty()) {
      for (int y = 0; y < height; ++y) {
        const uint8_t* src =
            &picture.Pix[picture.PixOffset(picture.Bounds.Min.X + i * width, picture.Bounds.Min.Y + y)];
        // Copied row by row, 4 bytes a pixel, because a row of the strip spans all the frames.
        std::copy_n(src, static_cast<size_t>(width) * 4, &frame.Pix[frame.PixOffset(0, y)]);
      }
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace vxo::ui::animation
