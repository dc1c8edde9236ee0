// The drawing surface of the interface: a premultiplied RGBA image with the operations
// widgets, overlays and effects draw with, and a cached resampler for scaling it into
// the device-size frame.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/gfx/image.h"

namespace vxo::ui::gfx {

struct RegionScaler;

class Canvas {
 public:
  Canvas();
  // Takes over an image, which must already be premultiplied.
  explicit Canvas(RGBA img);
  Canvas(Canvas&&) noexcept;
  Canvas& operator=(Canvas&&) noexcept;
  ~Canvas();

  RGBA& Image() { return img_; }
  const RGBA& Image() const { return img_; }
  Rect Bounds() const { return img_.Bounds; }
  int Width() const { return img_.Width(); }
  int Height() const { return img_.Height(); }

  // Pixel access by the image's own rules (outside the bounds: transparent, or ignored).
  Color At(int x, int y) const { return img_.At(x, y); }
  Color64 RGBA64At(int x, int y) const { return img_.RGBA64At(x, y); }
  void Set(int x, int y, Color c) { img_.Set(x, y, c); }
  void SetRGBA64(int x, int y, Color64 c) { img_.SetRGBA64(x, y, c); }
  bool Opaque() const { return img_.Opaque(); }

  // Every byte 0 (transparent black).
  void Clear();

  // Source-over composite of the whole image with its minimum corner at x, y.
  void DrawImage(const RGBA& src, int x, int y);
  // DrawImage centred in `r`; an odd surplus or deficit goes to the far side (the offset
  // is (r width − image width) / 2, truncated toward zero).
  void DrawImageCentered(const RGBA& src, const Rect& r);
  // DrawImage limited to `clip`.
  void DrawImageClipped(const RGBA& src, int x, int y, const Rect& clip);
  // Draws `src` only where the canvas already has content, masked by the canvas's alpha
  // and scaled by `alpha`; the canvas alpha stays as it is.
  void DrawImageOverOpaque(const RGBA& src, int x, int y, const Rect& clip, uint8_t alpha);
  // Moves the colour of existing pixels in `r` toward `c` (its R, G, B) by amount / 255,
  // keeping their alpha.
  void TintOverOpaque(const Rect& r, Color c, uint8_t amount);
  // Source-over fill of `r` clipped to the canvas.
  void FillRect(const Rect& r, Color c);
  // A one-pixel frame just inside `r`: the top and bottom rows and the left and right
  // columns, each filled on its own (corners are drawn twice).
  void StrokeRect(const Rect& r, Color c);

  // Replaces the whole of `dst` with the whole canvas: a byte copy when the sizes are
  // equal, otherwise a Catmull-Rom resample. The resampler is kept and made again only
  // when either size changes. An empty canvas leaves `dst` as it is.
  void ScaleTo(RGBA& dst);

  // How many times ScaleTo has made a resampler (for tests and diagnostics).
  int ScalerBuilds() const { return scalerBuilds_; }

 private:
  RGBA img_;
  std::unique_ptr<RegionScaler> scaler_;
  int scalerBuilds_ = 0;
};

// A transparent canvas of width × height from 0,0; negative sizes give an empty canvas.
Canvas NewCanvas(int width, int height);

}  // namespace vxo::ui::gfx
