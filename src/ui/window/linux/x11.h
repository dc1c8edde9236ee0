// Internal to the window: small xcb helpers (atoms, properties, the display's facts).
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "ui/gfx/image.h"
#include "ui/window/monitors.h"

namespace vxo::ui::window::x11 {

// A reply that xcb allocated, freed with its owner.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T>
Reply<T> reply(T* r) {
  return Reply<T>(r, &std::free);
}

struct Atoms {
  xcb_atom_t WM_PROTOCOLS, WM_DELETE_WINDOW, WM_CHANGE_STATE, WM_STATE, UTF8_STRING, CLIPBOARD, TARGETS,
      INCR, _NET_WM_NAME, _NET_WM_ICON, _NET_WM_PID, _NET_WORKAREA, _NET_CURRENT_DESKTOP, _NET_SUPPORTED,
      _NET_WM_MOVERESIZE, _NET_ACTIVE_WINDOW, _NET_WM_WINDOW_TYPE, _NET_WM_WINDOW_TYPE_NORMAL,
      _NET_WM_WINDOW_TYPE_DIALOG, _NET_WM_STATE, _NET_WM_STATE_ABOVE, _MOTIF_WM_HINTS, RESOURCE_MANAGER,
      VXO_SELECTION, CM_S;  // CM_S: _NET_WM_CM_S<screen>, owned by a running compositing manager
};

// Every atom above, interned in one round trip.
Atoms internAtoms(xcb_connection_t* c, int screen);

// A property's items (8, 16 or 32 bits each, as stored), or nothing when it is missing
// or of another type. `type` XCB_ATOM_ANY takes any type.
std::optional<std::vector<uint8_t>> property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop,
                                             xcb_atom_t type, uint32_t maxBytes = 1 << 20);
std::vector<uint32_t> cardinals(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop);

void setProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, int format,
                 const void* data, uint32_t count);
void setText(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, std::string_view text);

// The DPI the desktop asks for ("Xft.dpi" of the resource database), 0 when none.
int desktopDPI(xcb_connection_t* c, xcb_screen_t* s, const Atoms& a);

// The monitors (RandR), each with its part of the current desktop's work area
// (_NET_WORKAREA, one rectangle across all monitors); without RandR the whole screen
// as one monitor.
std::vector<Monitor> monitors(xcb_connection_t* c, xcb_screen_t* s, const Atoms& a);

// Whether the window manager says it supports a _NET_ hint.
bool supported(xcb_connection_t* c, xcb_screen_t* s, const Atoms& a, xcb_atom_t hint);

// A 32-bit TrueColor visual of the screen (for per-pixel alpha), or 0.
xcb_visualid_t argbVisual(xcb_screen_t* s);

// The screen's visual's pixel depth in memory: bits per pixel of `depth` (32 for 24 and 32).
int bitsPerPixel(xcb_connection_t* c, uint8_t depth);

// Why no connection to the X display `display` (DISPLAY's value, null when unset) could
// be made, given xcb's connection error, and what the player can do about it.
Error connectError(const char* display, int xcbError);

}  // namespace vxo::ui::window::x11
