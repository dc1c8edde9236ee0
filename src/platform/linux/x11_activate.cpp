// Finding and raising a running launcher's window over the X protocol.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace vxo::platform {
namespace {

// xcb allocates replies with malloc and leaves freeing them to the caller, hence std::free as the
// deleter.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  // Passing 0 for only_if_exists makes the server create an unknown name, so XCB_ATOM_NONE comes
  // back only when the request itself fails.
  Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr),
                                   &std::free);
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The raw bytes of a window property, or nothing.
std::optional<std::string> property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) {
  // The length limit counts 32-bit units, so at most 16384 bytes are read; a window that has
  // vanished gives no reply and so nothing.
  Reply<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 4096), nullptr), &std::free);
  // A property of another type than the one asked for still passes here, with an empty value.
  if (!r || r->type == XCB_ATOM_NONE) return std::nullopt;
  auto* data = static_cast<const char*>(xcb_get_property_value(r.get()));
  return std::string(data, xcb_get_property_value_length(r.get()));
}

// WM_CLASS holds "instance\0class\0"; the class is the second text.
bool hasLauncherClass(xcb_connection_t* c, xcb_window_t w) {
  auto cls = property(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
  if (!cls) return false;
  // For "a\0B\0" the first NUL is at 1, the rest is "B\0", and dropping the closing NUL leaves
  // "B".
  size_t nul = cls->find('\0');
  if (nul == std::string::npos) return false;
  std::string second = cls->substr(nul + 1);
  if (!second.empty() && second.back() == '\0') second.pop_back();
  return second == kWindowClass;
}

std::vector<xcb_window_t> children(xcb_connection_t* c, xcb_window_t w) {
  Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr), &std::free);
  if (!r) return {};
  xcb_window_t* kids = xcb_query_tree_children(r.get());
  // The ids are copied out because kids points into the reply, which is freed on return.
  return std::vector<xcb_window_t>(kids, kids + xcb_query_tree_children_length(r.get()));
}

// The launcher's client window: among the root's children, or one level down when a
// window manager has put the client into a frame.
std::optional<xcb_window_t> findLauncher(xcb_connection_t* c, xcb_window_t root) {
  for (xcb_window_t top : children(c, root)) {
    if (hasLauncherClass(c, top)) return top;
    for (xcb_window_t inner : children(c, top)) {
      if (hasLauncherClass(c, inner)) return inner;
    }
  }
  return std::nullopt;
}

}  // namespace

bool ActivateExistingWindow() {
  int screenIndex = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenIndex);
  // xcb_connect returns a connection object even on failure, and that too must be disconnected, so
  // the guard comes before the error check.
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> conn(c, &xcb_disconnect);
  if (xcb_connection_has_error(c)) return false;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenIndex && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0) return false;
  xcb_window_t root = it.data->root;

  auto window = findLauncher(c, root);
  if (!window) return false;

  // Iconic (WM_STATE 3): mapping the window again restores it.
  xcb_atom_t wmState = atom(c, "WM_STATE");
  // WM_STATE serves as both the property's name and its type; its first 4 bytes are the state.
  if (auto state = property(c, *window, wmState, wmState); state && state->size() >= 4) {
    uint32_t value;
    std::memcpy(&value, state->data(), 4);
    if (value == 3) xcb_map_window(c, *window);
  }
  xcb_map_window(c, *window);

  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = *window;
  ev.type = atom(c, "_NET_ACTIVE_WINDOW");
  ev.data.data32[0] = 1;  // source: an application
  ev.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
  // Requests may sit in the output buffer until the flush; true means the activation was asked
  // for, not that the window manager raised the window.
  xcb_flush(c);
  return true;
}

}  // namespace vxo::platform
