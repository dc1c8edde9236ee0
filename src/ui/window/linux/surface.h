// Internal to the window: the pixel memory a frame is converted into and the way it
// reaches the window. Shared memory with the X server (MIT-SHM) when the server offers
// it, else plain put-image requests of the same bytes.
#pragma once

#include <xcb/xcb.h>
#include <xcb/shm.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "base/error.h"
#include "ui/gfx/image.h"

namespace vxo::ui::window {

class Surface {
 public:
  Surface() = default;
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // Memory for width × height 32-bit pixels, shared with the server when possible. The
  // previous memory is released first.
  [[nodiscard]] Result<void> Resize(xcb_connection_t* c, int width, int height);
  void Release();

  uint8_t* Pixels() { return pixels_; }
  bool Shared() const { return seg_ != 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Copies the pixels inside `area` (all of them by default) to the same place of the
  // window (depth as the window's) and waits until the server has taken them, so that
  // the next frame may be written at once.
  [[nodiscard]] Result<void> Present(xcb_window_t window, xcb_gcontext_t gc, uint8_t depth,
                                     std::optional<gfx::Rect> area = std::nullopt);

 private:
  xcb_connection_t* c_ = nullptr;
  int width_ = 0, height_ = 0;
  uint8_t* pixels_ = nullptr;
  // Shared memory: the segment known to the server and the local mapping.
  xcb_shm_seg_t seg_ = 0;
  void* shm_ = nullptr;
  std::vector<uint8_t> plain_;  // without shared memory
};

}  // namespace vxo::ui::window
