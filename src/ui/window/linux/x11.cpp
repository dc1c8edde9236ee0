/*
 * Answers the window code's questions to the X server: atoms, properties, monitors, visuals and
 * pixel formats, plus the wording of a failed connection. Nothing is kept between calls, so the
 * connection, screen and atom table come in as arguments, and the atoms have to be interned before
 * a function that takes the table is of use. Property reads all go through one typed reader, on
 * which the DPI, work area and hint lookups build. A missing answer becomes an empty result, zero
 * or false, and the caller picks the fallback.
 */
#include "ui/window/linux/x11.h"

#include <xcb/randr.h>

#include <cstring>

#include "base/fmt.h"
#include "ui/window/scale.h"

namespace vxo::ui::window::x11 {

// Sends every request before reading the first reply, so the whole table costs about one round
// trip instead of one per name.
Atoms internAtoms(xcb_connection_t* c, int screen) {
  Atoms a{};
  struct Name {
    xcb_atom_t* atom;
    std::string text;
  };
  std::vector<Name> names = {
      {&a.WM_PROTOCOLS, "WM_PROTOCOLS"},
      {&a.WM_DELETE_WINDOW, "WM_DELETE_WINDOW"},
      {&a.WM_CHANGE_STATE, "WM_CHANGE_STATE"},
      {&a.WM_STATE, "WM_STATE"},
      {&a.UTF8_STRING, "UTF8_STRING"},
      {&a.CLIPBOARD, "CLIPBOARD"},
      {&a.TARGETS, "TARGETS"},
      {&a.INCR, "INCR"},
      {&a._NET_WM_NAME, "_NET_WM_NAME"},
      {&a._NET_WM_ICON, "_NET_WM_ICON"},
      {&a._NET_WM_PID, "_NET_WM_PID"},
      {&a._NET_WORKAREA, "_NET_WORKAREA"},
      {&a._NET_CURRENT_DESKTOP, "_NET_CURRENT_DESKTOP"},
      {&a._NET_SUPPORTED, "_NET_SUPPORTED"},
      {&a._NET_WM_MOVERESIZE, "_NET_WM_MOVERESIZE"},
      {&a._NET_ACTIVE_WINDOW, "_NET_ACTIVE_WINDOW"},
      {&a._NET_WM_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE"},
      {&a._NET_WM_WINDOW_TYPE_NORMAL, "_NET_WM_WINDOW_TYPE_NORMAL"},
      {&a._NET_WM_WINDOW_TYPE_DIALOG, "_NET_WM_WINDOW_TYPE_DIALOG"},
      {&a._NET_WM_STATE, "_NET_WM_STATE"},
      {&a._NET_WM_STATE_ABOVE, "_NET_WM_STATE_ABOVE"},
      {&a._MOTIF_WM_HINTS, "_MOTIF_WM_HINTS"},
      {&a.RESOURCE_MANAGER, "RESOURCE_MANAGER"},
      {&a.VXO_SELECTION, "VXO_SELECTION"},
      {&a.CM_S, Sprintf("_NET_WM_CM_S%d", screen)},
  };
  std::vector<xcb_intern_atom_cookie_t> cookies;
  cookies.reserve(names.size());
  for (const Name& n : names) {
    // The 0 (only_if_exists) makes the server create a name it does not know yet.
    cookies.push_back(xcb_intern_atom(c, 0, static_cast<uint16_t>(n.text.size()), n.text.data()));
  }
  // Cookies and names share an index, so both lists must keep the same order. A failed reply
  // leaves that one atom as NONE and the rest usable.
  for (size_t i = 0; i < names.size(); ++i) {
    auto r = reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
    *names[i].atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  return a;
}

// Returns nullopt when the property is absent or has another type, but an empty vector when it
// exists with no content. The protocol counts the length in 32-bit units, hence the division: a
// limit of 16 << 20 bytes asks for 4194304 units. A longer value comes back cut at the limit.
std::optional<std::vector<uint8_t>> property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type,
                                             uint32_t maxBytes) {
  auto r = reply(xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, maxBytes / 4), nullptr));
  if (!r || r->type == XCB_ATOM_NONE || (type != XCB_ATOM_ANY && r->type != type)) return std::nullopt;
  const auto* data = static_cast<const uint8_t*>(xcb_get_property_value(r.get()));
  int len = xcb_get_property_value_length(r.get());
  // The value lies inside the reply, so it is copied out before the reply is freed.
  return std::vector<uint8_t>(data, data + std::max(len, 0));
}

std::vector<uint32_t> cardinals(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop) {
  auto bytes = property(c, w, prop, XCB_ATOM_CARDINAL);
  std::vector<uint32_t> out;
  if (!bytes) return out;
  // Only whole 32-bit values count: 10 bytes give 2.
  out.resize(bytes->size() / 4);
  if (!out.empty()) std::memcpy(out.data(), bytes->data(), out.size() * 4);
  return out;
}

// `count` is in items of `format` bits, not bytes: 5 items at format 32 are 20 bytes.
void setProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, int format,
                 const void* data, uint32_t count) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, prop, type, static_cast<uint8_t>(format), count, data);
}

// The length comes from the view, so embedded NULs are kept, as WM_CLASS needs.
void setText(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, std::string_view text) {
  setProperty(c, w, prop, type, 8, text.data(), static_cast<uint32_t>(text.size()));
}

// Returns 0 when the root window has no resource string; the window then takes 96.
int desktopDPI(xcb_connection_t* c, xcb_screen_t* s, const Atoms& a) {
  auto text = property(c, s->root, a.RESOURCE_MANAGER, XCB_ATOM_STRING);
  if (!text) return 0;
  return xftDPI(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
}

namespace {

// The work area of the current desktop, or an empty rectangle.
gfx::Rect desktopWorkArea(xcb_connection_t* c, xcb_screen_t* s, const Atoms& a) {
  std::vector<uint32_t> areas = cardinals(c, s->root, a._NET_WORKAREA);
  std::vector<uint32_t> current = cardinals(c, s->root, a._NET_CURRENT_DESKTOP);
  size_t desktop = current.empty() ? 0 : current[0];
  // Each desktop has four values (x, y, width, height): desktop 2 starts at index 8 and needs 12
  // in all. A shorter list falls back to the first desktop, and fewer than four values to the
  // empty rectangle.
  if (areas.size() < (desktop + 1) * 4) desktop = 0;
  if (areas.size() < (desktop + 1) * 4) return {};
  const uint32_t* v = areas.data() + desktop * 4;
  return gfx::Rect::XYWH(static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
                         static_cast<int32_t>(v[3]));
}

}  // namespace

// The result is never empty, which callers need as they dereference the monitor picked from it.
std::vector<Monitor> monitors(xcb_connection_t* c, xcb_screen_t* s, const Atoms& a) {
  const gfx::Rect desktop = desktopWorkArea(c, s, a);
  std::vector<Monitor> out;
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
  if (ext && ext->present) {
    // The 1 asks for active monitors only. A server that refuses the request gives no reply, and
    // the empty iterator then skips the loop.
    auto r = reply(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, s->root, 1), nullptr));
    for (auto it = r ? xcb_randr_get_monitors_monitors_iterator(r.get()) : xcb_randr_monitor_info_iterator_t{};
         it.rem; xcb_randr_monitor_info_next(&it)) {
      gfx::Rect m = gfx::Rect::XYWH(it.data->x, it.data->y, it.data->width, it.data->height);
      if (!m.Empty()) out.push_back({m, workAreaWithin(m, desktop), it.data->primary != 0});
    }
  }
  // Without usable RandR data the whole screen stands as one primary monitor.
  if (out.empty()) {
    gfx::Rect screen = gfx::Rect::XYWH(0, 0, s->width_in_pixels, s->height_in_pixels);
    out.push_back({screen, workAreaWithin(screen, desktop), true});
  }
  return out;
}

// Reads the list from the root window at each call, so a change of window manager is noticed, at
// the cost of a round trip.
bool supported(xcb_connection_t* c, xcb_screen_t* s, const Atoms& a, xcb_atom_t hint) {
  auto bytes = property(c, s->root, a._NET_SUPPORTED, XCB_ATOM_ATOM);
  if (!bytes) return false;
  for (size_t i = 0; i + 4 <= bytes->size(); i += 4) {
    xcb_atom_t atom;
    std::memcpy(&atom, bytes->data() + i, 4);
    if (atom == hint) return true;
  }
  return false;
}

xcb_visualid_t argbVisual(xcb_screen_t* s) {
  for (auto d = xcb_screen_allowed_depths_iterator(s); d.rem; xcb_depth_next(&d)) {
    if (d.data->depth != 32) continue;
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      // These masks put blue in the lowest byte and leave the top byte of the 32 bits free for
      // alpha.
      if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xFF0000 &&
          v.data->green_mask == 0x00FF00 && v.data->blue_mask == 0x0000FF) {
        return v.data->visual_id;
      }
    }
  }
  return 0;
}

// Depth and storage size differ: depth 24 is commonly stored in 32 bits. Returns 0 for a depth the
// server does not list.
int bitsPerPixel(xcb_connection_t* c, uint8_t depth) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
    if (f.data->depth == depth) return f.data->bits_per_pixel;
  }
  return 0;
}

Error connectError(const char* display, int xcbError) {
  // The way out is the same whatever went wrong: a display that works, or no window.
  constexpr std::string_view kWayOut = "set DISPLAY, or use --Headless to update without a window";
  // An unset and an empty DISPLAY count as the same case, tested before the error code.
  std::string name = display ? display : "";
  if (name.empty()) return Errorf("cannot open the X display (DISPLAY is not set): %s", kWayOut);
  if (xcbError == XCB_CONN_CLOSED_PARSE_ERR) {
    return Errorf("cannot open the X display %q (DISPLAY is not a display name like \":0\"): %s", name, kWayOut);
  }
  if (xcbError == XCB_CONN_CLOSED_INVALID_SCREEN) {
    return Errorf("cannot open the X display %q (the display has no such screen): %s", name, kWayOut);
  }
  return Errorf("cannot open the X display %q (no X server answers there, or it refused this user): %s", name, kWayOut);
}

}  // namespace vxo::ui::window::x11
