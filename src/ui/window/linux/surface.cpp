/*
 * Owns the pixel buffer of a window and sends it to the X server. Resize picks the storage, a
 * System V segment if the server attaches it, else a vector, and pixels_ points at whichever was
 * taken. Present branches on seg_, which is nonzero while a segment is attached, so a successful
 * Resize has to come first. Release returns to the empty state and needs the connection still open
 * when a segment is attached.
 */
#include "ui/window/linux/surface.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cerrno>

#include "base/fmt.h"
#include "ui/window/linux/x11.h"

namespace vxo::ui::window {
namespace {

Error xError(std::string_view op, const xcb_generic_error_t* e) {
  return Errorf("%s: X error %d (major %d, minor %d)", op, e->error_code, e->major_code, e->minor_code);
}

}  // namespace

Surface::~Surface() { Release(); }

void Surface::Release() {
  if (seg_) {
    xcb_shm_detach(c_, seg_);
    xcb_flush(c_);
    seg_ = 0;
  }
  if (shm_) {
    shmdt(shm_);
    shm_ = nullptr;
  }
  plain_ = {};
  pixels_ = nullptr;
  width_ = height_ = 0;
}

Result<void> Surface::Resize(xcb_connection_t* c, int width, int height) {
  Release();
  c_ = c;
  if (width <= 0 || height <= 0) return Fail(Errorf("window: no surface of %dx%d", width, height));
  // Widened before multiplying, so that large sizes do not overflow int; 800x600 needs 1,920,000
  // bytes.
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  width_ = width;
  height_ = height;

  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
  if (ext && ext->present) {
    int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id >= 0) {
      void* mem = shmat(id, nullptr, 0);
      if (mem != reinterpret_cast<void*>(-1)) {
        xcb_shm_seg_t seg = xcb_generate_id(c);
        // The checked attach waits for the server's answer: a server on another machine may offer
        // the extension and still not reach this segment, and then the plain buffer is used.
        auto err = x11::reply(xcb_request_check(c, xcb_shm_attach_checked(c, seg, static_cast<uint32_t>(id), 0)));
        if (!err) {
          seg_ = seg;
          shm_ = mem;
          pixels_ = static_cast<uint8_t*>(mem);
        } else {
          shmdt(mem);
        }
      }
      // Marked for removal now: the kernel frees it once both sides have detached, also
      // when the process dies.
      shmctl(id, IPC_RMID, nullptr);
    }
  }
  if (!pixels_) {
    plain_.assign(bytes, 0);
    pixels_ = plain_.data();
  }
  return {};
}

Result<void> Surface::Present(xcb_window_t window, xcb_gcontext_t gc, uint8_t depth, std::optional<gfx::Rect> area) {
  if (!pixels_) return Fail(Error("window: nothing to present"));
  const gfx::Rect all = gfx::Rect::XYWH(0, 0, width_, height_);
  const gfx::Rect r = area ? area->Intersect(all) : all;
  if (r.Empty()) return {};
  const auto w = static_cast<uint16_t>(width_), h = static_cast<uint16_t>(height_);
  if (seg_) {
    const auto x = static_cast<int16_t>(r.Min.X), y = static_cast<int16_t>(r.Min.Y);
    auto err = x11::reply(xcb_request_check(
        c_, xcb_shm_put_image_checked(c_, window, gc, w, h, static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                      static_cast<uint16_t>(r.Dx()), static_cast<uint16_t>(r.Dy()), x, y, depth,
                                      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, seg_, 0)));
    if (err) return Fail(xError("shm put image", err.get()));
    return {};
  }
  // Whole rows of the area, in bands that fit the server's request size limit.
  const size_t rowBytes = static_cast<size_t>(width_) * 4;
  const size_t limit = static_cast<size_t>(xcb_get_maximum_request_length(c_)) * 4;
  // The 64 bytes leave room for the request's header. With a limit of 262,140 bytes and 800-pixel
  // rows of 3,200 bytes, 262,076 / 3,200 gives 81 rows per band.
  const int rowsPerBand = std::max<int>(1, static_cast<int>((limit - 64) / rowBytes));
  xcb_void_cookie_t last{};
  for (int y = r.Min.Y; y < r.Max.Y; y += rowsPerBand) {
    int rows = std::min(rowsPerBand, r.Max.Y - y);
    // Only the last band is checked (one round trip); an earlier band's error arrives
    // as an event.
    auto put = y + rows < r.Max.Y ? &xcb_put_image : &xcb_put_image_checked;
    last = put(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, w, static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y),
               0, depth, static_cast<uint32_t>(rowBytes * rows), pixels_ + rowBytes * static_cast<size_t>(y));
  }
  if (auto err = x11::reply(xcb_request_check(c_, last))) return Fail(xError("put image", err.get()));
  return {};
}

}  // namespace vxo::ui::window
