// The window on X11 through xcb: one connection per window, a 32-bit visual while a
// compositing manager runs (else the screen's own visual, painted opaque), frames
// presented through shared memory, and a loop that waits with poll on the connection,
// an eventfd (posted closures, redraw requests, Close) and a timerfd (the repaint timer).
// Painting, pacing and the closure queue are the frame loop's (frame_loop.h); this file
// supplies its pixels, presentation, timer and wake-ups, and hands it the X events.
#include "ui/window/window.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_cursor.h>
// The XKB protocol header names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "base/fmt.h"
#include "base/utf8.h"
#include "platform/desktop.h"
#include "ui/window/frame_loop.h"
#include "ui/window/icon.h"
#include "ui/window/keys.h"
#include "ui/window/linux/surface.h"
#include "ui/window/linux/x11.h"
#include "ui/window/monitors.h"
#include "ui/window/pacing.h"
#include "ui/window/scale.h"

#if defined(__SANITIZE_ADDRESS__)
// libxkbcommon-x11 copies atom names out of xcb replies with strndup and their exact
// length; the names are not NUL-terminated there, which ASan's strict string checks
// (scripts/test) take for an overflow inside that library. Every program that shows a
// window gets this.
extern "C" const char* __asan_default_suppressions() { return "interceptor_via_lib:libxkbcommon-x11.so\n"; }
#endif

namespace vxo::ui::window {
namespace {

using Clock = std::chrono::steady_clock;

// Upper bound on how long a paste may hold up the loop while the clipboard's owner prepares its
// answer.
constexpr milliseconds kClipboardWait{500};
constexpr uint32_t kIconicState = 3;
constexpr uint32_t kMoveResizeMove = 8;

// Keeps Shift, Control and Mod1 (Alt by the usual mapping). Caps Lock and held pointer buttons are
// dropped from the state, so Ctrl+V still matches with Caps Lock on.
gfx::KeyModifiers modifiersOf(uint16_t state) {
  gfx::KeyModifiers m;
  if (state & XCB_MOD_MASK_SHIFT) m = m | gfx::ModShift;
  if (state & XCB_MOD_MASK_CONTROL) m = m | gfx::ModCtrl;
  if (state & XCB_MOD_MASK_1) m = m | gfx::ModAlt;
  return m;
}

}  // namespace

struct Window::Impl final : NativeWindow {
  Impl(Scene& s, int w, int h, WindowKind k) : kind(k), sceneWidth(w), sceneHeight(h), loop(s, w, h, *this) {}
  ~Impl() override;

  // The display.
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;
  x11::Atoms atoms{};
  xcb_window_t win = 0;
  xcb_colormap_t colormap = 0;
  xcb_gcontext_t gc = 0;
  uint8_t depth = 24;
  bool argbCapable = false;  // a 32-bit visual and a compositing manager at creation
  WindowKind kind;

  // The scene's logical size, the frame loop and the pixels it paints into.
  int sceneWidth, sceneHeight;
  FrameLoop loop;
  Surface surface;
  bool mapped = false;

  xcb_cursor_context_t* cursorContext = nullptr;
  xcb_cursor_t cursors[3] = {0, 0, 0};
  bool cursorsLoaded = false;
  // -1 matches no cursor, so the first applyCursor sets one even when it is the arrow.
  int shownCursor = -1;

  bool destroyed = false;
  int wakeFd = -1, timerFd = -1;

  // Keyboard.
  xkb_context* xkb = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* keyState = nullptr;
  xkb_compose_table* composeTable = nullptr;
  xkb_compose_state* compose = nullptr;
  int32_t keyboard = -1;
  // Stays 0 when XKB could not be set up; handle then skips its XKB branch.
  uint8_t xkbEventBase = 0;

  // Pointer.
  struct Drag {
    bool active = false;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
  } drag;

  // Events read while waiting for the clipboard, handled by the loop afterwards.
  std::deque<xcb_generic_event_t*> pending;

  Result<void> create(std::string_view title, std::string_view icon);
  void setProperties(std::string_view title, std::string_view icon);
  void setupKeyboard();
  void reloadKeymap();
  void sizeHints(int x, int y, bool position);
  // The monitor the window is on (the one nearest its middle); before the window has
  // a place, the primary monitor.
  Monitor currentMonitor() const;
  gfx::Rect currentWorkArea() const { return currentMonitor().workArea; }
  int currentDPI() const {
    int desktop = x11::desktopDPI(c, screen, atoms);
    return desktop > 0 ? desktop : 96;
  }

  // NativeWindow
  Result<void> ResizeSurface(int width, int height) override;
  uint8_t* Pixels() override { return surface.Pixels(); }
  Result<void> PresentLayered(const gfx::Rect& area) override;
  void PresentOpaque(const gfx::Rect& area) override;
  void ArmTimer(milliseconds period) override;
  void Wake() override;
  std::optional<std::string> ClipboardText() override { return readClipboard(); }
  void SetCursor(gfx::Cursor cursor) override;

  void destroy();

  void handle(xcb_generic_event_t* e);
  void key(const xcb_key_press_event_t* e);
  std::vector<uint32_t> typed(xkb_keysym_t sym, xcb_keycode_t code);
  void leave();
  void startDrag(const xcb_button_press_event_t* e);
  void focus();
  std::optional<std::string> readClipboard();
  // Takes the clipboard with `text`; others read it by asking (answerSelection).
  void writeClipboard(std::string text);
  void answerSelection(const xcb_selection_request_event_t* r);
  std::optional<std::string> clipboard;  // the text while this window owns the clipboard
  xcb_generic_event_t* nextEvent();
};

// Cursors, window, colormap and shared segment are given up through the connection, so they go
// before xcb_disconnect. The surface's own destructor runs after this body and finds nothing left
// to detach. Events come from xcb as malloc'ed memory, hence free.
Window::Impl::~Impl() {
  for (xcb_generic_event_t* e : pending) std::free(e);
  if (compose) xkb_compose_state_unref(compose);
  if (composeTable) xkb_compose_table_unref(composeTable);
  if (keyState) xkb_state_unref(keyState);
  if (keymap) xkb_keymap_unref(keymap);
  if (xkb) xkb_context_unref(xkb);
  if (c) {
    surface.Release();
    for (xcb_cursor_t cur : cursors) {
      if (cur) xcb_free_cursor(c, cur);
    }
    if (cursorContext) xcb_cursor_context_free(cursorContext);
    if (win && !destroyed) xcb_destroy_window(c, win);
    if (colormap) xcb_free_colormap(c, colormap);
    xcb_disconnect(c);
  }
  if (wakeFd >= 0) ::close(wakeFd);
  if (timerFd >= 0) ::close(timerFd);
}

// --- Creation ---------------------------------------------------------------------

Result<void> Window::Impl::create(std::string_view title, std::string_view icon) {
  auto fail = [](const Error& e) { return Fail(Errorf("window: creating the window: %w", e)); };
  int screenNumber = 0;
  c = xcb_connect(nullptr, &screenNumber);
  if (int err = xcb_connection_has_error(c)) {
    return Fail(Errorf("window: %w", x11::connectError(std::getenv("DISPLAY"), err)));
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return fail(Error("the display has no such screen"));
  screen = it.data;
  atoms = x11::internAtoms(c, screenNumber);

  wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (wakeFd < 0 || timerFd < 0) return fail(ErrnoError("eventfd", errno));

  // Per-pixel alpha needs a compositing manager, and a 32-bit visual to carry the alpha.
  auto owner = x11::reply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atoms.CM_S), nullptr));
  xcb_visualid_t argb = x11::argbVisual(screen);
  argbCapable = owner && owner->owner != XCB_NONE && argb != 0;
  xcb_visualid_t visual = screen->root_visual;
  depth = screen->root_depth;
  if (argbCapable) {
    visual = argb;
    depth = 32;
    colormap = xcb_generate_id(c);
    xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual);
  } else if ((depth != 24 && depth != 32) || x11::bitsPerPixel(c, depth) != 32) {
    return fail(Errorf("the display's colour depth %d is not supported (24 or 32 bits are)", depth));
  }

  win = xcb_generate_id(c);
  const uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS |
                          XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                          XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                          XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_FOCUS_CHANGE;
  uint32_t values[4];
  uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK;
  values[0] = 0;  // transparent black until the first frame
  values[1] = 0;
  values[2] = events;
  if (colormap) {
    mask |= XCB_CW_COLORMAP;
    values[3] = colormap;
  }
  auto made = x11::reply(xcb_request_check(
      c, xcb_create_window_checked(c, depth, win, screen->root, 0, 0, static_cast<uint16_t>(sceneWidth),
                                   static_cast<uint16_t>(sceneHeight), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                                   mask, values)));
  if (made) {
    win = 0;
    return fail(Errorf("X error %d", made->error_code));
  }
  // The desktop's DPI setting lives in a property of the root window.
  const uint32_t rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &rootEvents);

  gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, win, 0, nullptr);
  setProperties(title, icon);

  setupKeyboard();

  // The window opens on the primary monitor, inside that monitor's work area.
  const std::vector<Monitor> monitors = x11::monitors(c, screen, atoms);
  const Monitor home = *primaryMonitor(monitors);
  if (auto r = loop.Rescale(currentDPI(), home.workArea); !r) return r;
  gfx::Point at = placeIn(home.workArea, loop.Width(), loop.Height());
  const uint32_t pos[2] = {static_cast<uint32_t>(at.X), static_cast<uint32_t>(at.Y)};
  xcb_configure_window(c, win, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, pos);
  sizeHints(at.X, at.Y, true);
  xcb_map_window(c, win);
  xcb_flush(c);
  return {};
}

void Window::Impl::setProperties(std::string_view title, std::string_view icon) {
  // WM_CLASS is "instance\0class\0"; a second launcher looks for the launcher's class.
  static constexpr char kLauncherClass[] = "vxostrel-launcher\0VXOstrelLauncherWindow";
  static constexpr char kMessageClass[] = "vxostrel-launcher\0VXOstrelLauncherMessage";
  // sizeof counts the literal's closing NUL too, which the property needs after the class;
  // building the view from the pointer alone would stop after the instance name.
  std::string_view cls = kind == WindowKind::Launcher ? std::string_view(kLauncherClass, sizeof kLauncherClass)
                                                      : std::string_view(kMessageClass, sizeof kMessageClass);
  x11::setText(c, win, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, cls);
  x11::setText(c, win, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title);
  x11::setText(c, win, atoms._NET_WM_NAME, atoms.UTF8_STRING, title);
  const uint32_t pid = static_cast<uint32_t>(::getpid());
  x11::setProperty(c, win, atoms._NET_WM_PID, XCB_ATOM_CARDINAL, 32, &pid, 1);
  // Declares that the window understands the close message, which handle turns into destroy.
  // Without it a window manager may simply cut the connection.
  x11::setProperty(c, win, atoms.WM_PROTOCOLS, XCB_ATOM_ATOM, 32, &atoms.WM_DELETE_WINDOW, 1);
  if (kind == WindowKind::Launcher) {
    x11::setProperty(c, win, atoms._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32, &atoms._NET_WM_WINDOW_TYPE_NORMAL, 1);
  } else {
    x11::setProperty(c, win, atoms._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32, &atoms._NET_WM_WINDOW_TYPE_DIALOG, 1);
    // Writing this property directly works before the window is mapped; afterwards the window
    // manager owns it and changes have to be requested by message.
    x11::setProperty(c, win, atoms._NET_WM_STATE, XCB_ATOM_ATOM, 32, &atoms._NET_WM_STATE_ABOVE, 1);
  }
  // No decorations: every pixel comes from the scene.
  const uint32_t motif[5] = {2, 0, 0, 0, 0};  // flags: decorations; decorations: none
  x11::setProperty(c, win, atoms._MOTIF_WM_HINTS, atoms._MOTIF_WM_HINTS, 32, motif, 5);
  if (!icon.empty()) {
    // A failure leaves the window without an icon; the 32-pixel image also serves as
    // the small one when the 16-pixel one fails.
    auto big = decodeIcon(icon, 32);
    if (big) {
      auto small = decodeIcon(icon, 16);
      std::vector<IconImage> images{*big};
      if (small && (small->width != big->width || small->height != big->height)) images.push_back(*small);
      std::vector<uint32_t> data = netWmIcon(images);
      x11::setProperty(c, win, atoms._NET_WM_ICON, XCB_ATOM_CARDINAL, 32, data.data(),
                       static_cast<uint32_t>(data.size()));
    }
  }
}

// WM_NORMAL_HINTS: a fixed size, and the position as ours to choose.
void Window::Impl::sizeHints(int x, int y, bool position) {
  uint32_t hints[18] = {};
  constexpr uint32_t kUSPosition = 1, kPPosition = 4, kPMinSize = 16, kPMaxSize = 32;
  hints[0] = kPMinSize | kPMaxSize | (position ? kUSPosition | kPPosition : 0);
  hints[1] = static_cast<uint32_t>(x);
  hints[2] = static_cast<uint32_t>(y);
  hints[5] = hints[7] = static_cast<uint32_t>(loop.Width());
  hints[6] = hints[8] = static_cast<uint32_t>(loop.Height());
  x11::setProperty(c, win, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, hints, 18);
}

// Failures here do not stop the window from opening: without a key state, key returns at once, and
// without a compose table, typed falls back to translating each key by itself.
void Window::Impl::setupKeyboard() {
  if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &xkbEventBase,
                                   nullptr)) {
    return;  // no keyboard input without XKB
  }
  xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!xkb) return;
  keyboard = xkb_x11_get_core_keyboard_device_id(c);
  reloadKeymap();
  const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
  const uint16_t parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
                         XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
                         XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
  xcb_xkb_select_events(c, static_cast<xcb_xkb_device_spec_t>(keyboard), events, 0, events, parts, parts, nullptr);
  // Dead keys and compose sequences, by the user's locale.
  const char* locale = std::getenv("LC_ALL");
  // The usual precedence of the locale variables: LC_ALL, then LC_CTYPE, then LANG. An empty
  // variable counts as unset.
  if (!locale || !*locale) locale = std::getenv("LC_CTYPE");
  if (!locale || !*locale) locale = std::getenv("LANG");
  if (!locale || !*locale) locale = "C";
  composeTable = xkb_compose_table_new_from_locale(xkb, locale, XKB_COMPOSE_COMPILE_NO_FLAGS);
  if (composeTable) compose = xkb_compose_state_new(composeTable, XKB_COMPOSE_STATE_NO_FLAGS);
}

// Builds the new keymap and state completely before dropping the old pair, so a failure on the way
// keeps the previous layout working.
void Window::Impl::reloadKeymap() {
  if (!xkb || keyboard < 0) return;
  xkb_keymap* map = xkb_x11_keymap_new_from_device(xkb, c, keyboard, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!map) return;
  xkb_state* state = xkb_x11_state_new_from_device(map, c, keyboard);
  if (!state) {
    xkb_keymap_unref(map);
    return;
  }
  if (keyState) xkb_state_unref(keyState);
  if (keymap) xkb_keymap_unref(keymap);
  keymap = map;
  keyState = state;
}

Monitor Window::Impl::currentMonitor() const {
  const std::vector<Monitor> monitors = x11::monitors(c, screen, atoms);
  if (mapped) {
    auto at = x11::reply(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, win, screen->root, 0, 0), nullptr));
    if (at) return *monitorAt(monitors, middleOf({at->dst_x, at->dst_y}, loop.Width(), loop.Height()));
  }
  return *primaryMonitor(monitors);
}

// --- What the frame loop needs of the window --------------------------------------

Result<void> Window::Impl::ResizeSurface(int width, int height) {
  surface.Release();
  if (auto r = surface.Resize(c, width, height); !r) return r;
  const uint32_t size[2] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  xcb_configure_window(c, win, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  sizeHints(0, 0, false);
  return {};
}

Result<void> Window::Impl::PresentLayered(const gfx::Rect& area) {
  if (!argbCapable) return Fail(Error("per-pixel alpha needs a compositing manager, and none is running"));
  return surface.Present(win, gc, depth, area);
}

void Window::Impl::PresentOpaque(const gfx::Rect& r) {
  if (depth == 32) {
    // Opaque: the premultiplied colours are the frame over black.
    uint8_t* p = surface.Pixels();
    const size_t width = static_cast<size_t>(surface.Width());
    for (int y = r.Min.Y; y < r.Max.Y; ++y) {
      uint8_t* row = p + (static_cast<size_t>(y) * width + static_cast<size_t>(r.Min.X)) * 4;
      for (int x = 0; x < r.Dx(); ++x) row[x * 4 + 3] = 255;
    }
  }
  (void)surface.Present(win, gc, depth, r);
}

void Window::Impl::ArmTimer(milliseconds interval) {
  itimerspec spec{};
  spec.it_interval.tv_sec = interval.count() / 1000;
  spec.it_interval.tv_nsec = (interval.count() % 1000) * 1000000;
  spec.it_value = spec.it_interval;
  ::timerfd_settime(timerFd, 0, &spec, nullptr);
}

void Window::Impl::Wake() {
  const uint64_t one = 1;
  (void)!::write(wakeFd, &one, sizeof one);
}

void Window::Impl::destroy() {
  if (destroyed) return;
  destroyed = true;
  loop.Stop();
  surface.Release();
  xcb_destroy_window(c, win);
  xcb_flush(c);
}

// --- Input ----------------------------------------------------------------------------

void Window::Impl::SetCursor(gfx::Cursor shape) {
  if (shownCursor == shape) return;
  shownCursor = shape;
  // The cursor theme is read when the pointer first needs it, not before the first frame.
  if (!cursorsLoaded) {
    cursorsLoaded = true;
    if (xcb_cursor_context_new(c, screen, &cursorContext) >= 0) {
      cursors[gfx::CursorArrow] = xcb_cursor_load_cursor(cursorContext, "left_ptr");
      cursors[gfx::CursorHand] = xcb_cursor_load_cursor(cursorContext, "hand2");
      cursors[gfx::CursorText] = xcb_cursor_load_cursor(cursorContext, "xterm");
    }
  }
  xcb_cursor_t cur = cursors[std::clamp<int>(shape, 0, 2)];
  xcb_change_window_attributes(c, win, XCB_CW_CURSOR, &cur);
}

void Window::Impl::leave() {
  auto q = x11::reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, win), nullptr));
  std::optional<gfx::Point> inside;
  if (q && q->same_screen && q->win_x >= 0 && q->win_y >= 0 && q->win_x < loop.Width() && q->win_y < loop.Height()) {
    inside = gfx::Point{q->win_x, q->win_y};
  }
  loop.PointerLeft(inside);
}

void Window::Impl::startDrag(const xcb_button_press_event_t* e) {
  // The button press gave this window a pointer grab, which is released first so that the window
  // manager can take the pointer for itself.
  if (x11::supported(c, screen, atoms, atoms._NET_WM_MOVERESIZE)) {
    // The window manager moves the window while the button is held.
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = win;
    m.type = atoms._NET_WM_MOVERESIZE;
    m.data.data32[0] = static_cast<uint32_t>(e->root_x);
    m.data.data32[1] = static_cast<uint32_t>(e->root_y);
    m.data.data32[2] = kMoveResizeMove;
    m.data.data32[3] = 1;  // the left button
    m.data.data32[4] = 1;  // asked by an application
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&m));
    xcb_flush(c);
    return;
  }
  // No window manager to ask: the window follows the pointer until the release.
  auto at = x11::reply(
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, win, screen->root, 0, 0), nullptr));
  if (!at) return;
  drag = {true, e->root_x, e->root_y, at->dst_x, at->dst_y};
}

// Turns one key press into code points, compose sequences first. For a dead acute followed by e,
// the first press returns nothing and the second U+00E9. Modifier keys are not accepted by the
// feed, so Shift inside a sequence does not break it.
std::vector<uint32_t> Window::Impl::typed(xkb_keysym_t sym, xcb_keycode_t code) {
  if (compose && xkb_compose_state_feed(compose, sym) == XKB_COMPOSE_FEED_ACCEPTED) {
    switch (xkb_compose_state_get_status(compose)) {
      case XKB_COMPOSE_COMPOSING: return {};
      case XKB_COMPOSE_CANCELLED: xkb_compose_state_reset(compose); return {};
      case XKB_COMPOSE_COMPOSED: {
        char buf[64];
        int n = xkb_compose_state_get_utf8(compose, buf, sizeof buf);
        xkb_compose_state_reset(compose);
        std::vector<uint32_t> out;
        // The call returns the length the whole text needs, which can exceed the buffer; the clamp
        // to 63 keeps the view inside the bytes written and turns a negative result into an empty
        // text.
        std::string_view text(buf, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
        while (!text.empty()) {
          utf8::Decoded d = utf8::Decode(text);
          if (d.rune != utf8::kInvalid) out.push_back(d.rune);
          text.remove_prefix(d.size);
        }
        return out;
      }
      case XKB_COMPOSE_NOTHING: break;
    }
  }
  uint32_t cp = xkb_state_key_get_utf32(keyState, code);
  if (cp == 0) return {};
  return {cp};
}

void Window::Impl::key(const xcb_key_press_event_t* e) {
  if (!keyState) {
    loop.Key(0, {});  // no keymap: nothing to deliver
    return;
  }
  // The core state of the event is the modifiers and group at the moment of the press.
  xkb_state_update_mask(keyState, e->state & 0xFF, 0, 0, 0, 0, (e->state >> 13) & 3);
  xkb_keysym_t sym = xkb_state_key_get_one_sym(keyState, e->detail);
  // The key and each character are handled on their own: a failure in one leaves the
  // others delivered.
  loop.Key(virtualKeyFor(sym), modifiersOf(e->state));
  for (uint32_t cp : typed(sym, e->detail)) {
    for (uint16_t unit : charUnits(cp)) loop.Char(unit);
  }
}

// Prefers to ask the window manager, which has its own rules for activation. Setting the focus
// directly fails on a window that is not viewable, which is why the call waits for the first map
// event.
void Window::Impl::focus() {
  if (x11::supported(c, screen, atoms, atoms._NET_ACTIVE_WINDOW)) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = win;
    m.type = atoms._NET_ACTIVE_WINDOW;
    m.data.data32[0] = 1;  // asked by an application
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&m));
  } else {
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, win, XCB_CURRENT_TIME);
  }
  xcb_flush(c);
}

// Events set aside by readClipboard are older than those still in the connection, so they go
// first. The caller frees the result.
xcb_generic_event_t* Window::Impl::nextEvent() {
  if (!pending.empty()) {
    xcb_generic_event_t* e = pending.front();
    pending.pop_front();
    return e;
  }
  return xcb_poll_for_event(c);
}

std::optional<std::string> Window::Impl::readClipboard() {
  auto owner = x11::reply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atoms.CLIPBOARD), nullptr));
  if (!owner || owner->owner == XCB_NONE) return std::nullopt;
  // Our own text: asking ourselves would wait for an answer only this loop can give.
  if (owner->owner == win) return clipboard;
  xcb_delete_property(c, win, atoms.VXO_SELECTION);
  xcb_convert_selection(c, win, atoms.CLIPBOARD, atoms.UTF8_STRING, atoms.VXO_SELECTION, XCB_CURRENT_TIME);
  xcb_flush(c);
  const Clock::time_point deadline = Clock::now() + kClipboardWait;
  while (true) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      if ((e->response_type & 0x7F) != XCB_SELECTION_NOTIFY) {
        pending.push_back(e);  // handled by the loop afterwards, in order
        continue;
      }
      auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
      bool ours = n->requestor == win && n->selection == atoms.CLIPBOARD;
      xcb_atom_t prop = n->property;
      std::free(e);
      if (!ours) continue;
      if (prop == XCB_NONE) return std::nullopt;  // the owner has no text
      auto data = x11::property(c, win, prop, atoms.UTF8_STRING, 16 << 20);
      xcb_delete_property(c, win, prop);
      if (!data) return std::nullopt;  // another type (INCR transfers included)
      return std::string(data->begin(), data->end());
    }
    if (xcb_connection_has_error(c)) return std::nullopt;
    auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;  // the owner does not answer
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left.count()));
  }
}

void Window::Impl::writeClipboard(std::string text) {
  clipboard = std::move(text);
  xcb_set_selection_owner(c, win, atoms.CLIPBOARD, XCB_CURRENT_TIME);
  xcb_flush(c);
}

void Window::Impl::answerSelection(const xcb_selection_request_event_t* r) {
  xcb_selection_notify_event_t n{};
  n.response_type = XCB_SELECTION_NOTIFY;
  n.time = r->time;
  n.requestor = r->requestor;
  n.selection = r->selection;
  n.target = r->target;
  n.property = XCB_NONE;  // refused, unless answered below
  // A requestor of the old kind names no property: the target is used instead.
  const xcb_atom_t prop = r->property == XCB_NONE ? r->target : r->property;
  if (r->selection == atoms.CLIPBOARD && clipboard) {
    if (r->target == atoms.TARGETS) {
      const xcb_atom_t targets[] = {atoms.TARGETS, atoms.UTF8_STRING, XCB_ATOM_STRING};
      x11::setProperty(c, r->requestor, prop, XCB_ATOM_ATOM, 32, targets, 3);
      n.property = prop;
    } else if (r->target == atoms.UTF8_STRING || r->target == XCB_ATOM_STRING) {
      // Only short texts are put on the clipboard (a reference number): no INCR transfer.
      x11::setText(c, r->requestor, prop, r->target, *clipboard);
      n.property = prop;
    }
  }
  xcb_send_event(c, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
  xcb_flush(c);
}

void Window::Impl::handle(xcb_generic_event_t* e) {
  const uint8_t type = e->response_type & 0x7F;
  if (xkbEventBase && type == xkbEventBase) {
    const uint8_t xkbType = reinterpret_cast<const uint8_t*>(e)[1];
    if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY) reloadKeymap();
    return;
  }
  switch (type) {
    case 0:  // an error of a request nobody waits for (a band of a plain put): nothing to do
      return;
    case XCB_EXPOSE:
      // The server lost the window's content: show the last frame again.
      if (reinterpret_cast<xcb_expose_event_t*>(e)->count == 0 && surface.Pixels()) {
        (void)surface.Present(win, gc, depth);
      }
      return;
    case XCB_CLIENT_MESSAGE: {
      auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
      if (m->type == atoms.WM_PROTOCOLS && m->data.data32[0] == atoms.WM_DELETE_WINDOW) destroy();
      return;
    }
    case XCB_MAP_NOTIFY:
      if (reinterpret_cast<xcb_map_notify_event_t*>(e)->window != win) return;
      if (!mapped) {
        mapped = true;
        focus();
      }
      loop.Restored();
      return;
    case XCB_UNMAP_NOTIFY:
      if (reinterpret_cast<xcb_unmap_notify_event_t*>(e)->window != win || destroyed) return;
      loop.Minimized();
      return;
    case XCB_PROPERTY_NOTIFY: {
      auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
      if (p->window == screen->root && p->atom == atoms.RESOURCE_MANAGER) loop.DPIChanged(currentDPI(), currentWorkArea());
      return;
    }
    case XCB_MAPPING_NOTIFY:
      reloadKeymap();
      return;
    case XCB_MOTION_NOTIFY: {
      auto* m = reinterpret_cast<xcb_motion_notify_event_t*>(e);
      if (drag.active) {
        const int32_t to[2] = {drag.winX + m->root_x - drag.rootX, drag.winY + m->root_y - drag.rootY};
        xcb_configure_window(c, win, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, to);
        return;
      }
      loop.PointerMoved(m->event_x, m->event_y);
      return;
    }
    case XCB_ENTER_NOTIFY: {
      auto* m = reinterpret_cast<xcb_enter_notify_event_t*>(e);
      if (!drag.active) loop.PointerMoved(m->event_x, m->event_y);
      return;
    }
    case XCB_LEAVE_NOTIFY: {
      auto* m = reinterpret_cast<xcb_leave_notify_event_t*>(e);
      if (m->detail == XCB_NOTIFY_DETAIL_INFERIOR || drag.active) return;
      leave();
      return;
    }
    case XCB_BUTTON_PRESS: {
      auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
      if (b->detail != 1) return;
      if (!loop.ButtonDown(b->event_x, b->event_y)) startDrag(b);
      return;
    }
    case XCB_BUTTON_RELEASE: {
      auto* b = reinterpret_cast<xcb_button_release_event_t*>(e);
      if (b->detail != 1) return;
      // The end of a drag of our own: the press went to the background, not the scene.
      drag.active = false;
      loop.ButtonUp(b->event_x, b->event_y);
      return;
    }
    case XCB_SELECTION_REQUEST:
      answerSelection(reinterpret_cast<xcb_selection_request_event_t*>(e));
      return;
    case XCB_SELECTION_CLEAR:
      // Another program took the clipboard.
      if (reinterpret_cast<xcb_selection_clear_event_t*>(e)->selection == atoms.CLIPBOARD) clipboard.reset();
      return;
    case XCB_KEY_PRESS:
      key(reinterpret_cast<xcb_key_press_event_t*>(e));
      return;
    default:
      return;
  }
}

// --- The public face --------------------------------------------------------------

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as the unique_ptr needs that to delete it.
Window::~Window() = default;

Result<std::unique_ptr<Window>> Window::New(std::string_view title, std::string_view icon, Scene& scene, int width,
                                            int height, WindowKind kind) {
  if (width < 1) width = kDefaultWidth;
  if (height < 1) height = kDefaultHeight;
  auto impl = std::make_unique<Impl>(scene, width, height, kind);
  if (auto made = impl->create(title, icon); !made) return Fail(made);
  std::unique_ptr<Window> w(new Window(std::move(impl)));
  w->impl_->loop.Start();
  return w;
}

Result<void> Window::Run() {
  Impl& w = *impl_;
  while (true) {
    if (w.loop.Closed() && !w.destroyed) w.destroy();
    if (w.destroyed) return {};
    while (xcb_generic_event_t* e = w.nextEvent()) {
      RunGuarded([&] { w.handle(e); });
      std::free(e);
      if (w.destroyed) return {};
    }
    if (xcb_connection_has_error(w.c)) {
      w.loop.Stop();
      w.destroyed = true;
      return Fail(Error("window: the connection to the display was lost"));
    }
    xcb_flush(w.c);
    pollfd fds[3] = {{xcb_get_file_descriptor(w.c), POLLIN, 0}, {w.wakeFd, POLLIN, 0}, {w.timerFd, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return Fail(ErrnoError("window: poll", errno));
    }
    if (fds[1].revents & POLLIN) {
      uint64_t n;
      (void)!::read(w.wakeFd, &n, sizeof n);
      if (w.loop.Closed()) continue;
      w.loop.Woken();
    }
    if ((fds[2].revents & POLLIN) && !w.loop.Closed()) {
      uint64_t n;
      if (::read(w.timerFd, &n, sizeof n) == sizeof n) w.loop.Tick();
    }
  }
}

void Window::Post(std::function<void()> fn) { impl_->loop.Post(std::move(fn)); }
void Window::Redraw() { impl_->loop.Redraw(); }
void Window::Close() { impl_->loop.Close(); }

// This is a request to the window manager. The window's own state changes when handle sees the
// unmap event.
void Window::Minimize() {
  Impl& w = *impl_;
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = w.win;
  m.type = w.atoms.WM_CHANGE_STATE;
  m.data.data32[0] = kIconicState;
  xcb_send_event(w.c, 0, w.screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&m));
  xcb_flush(w.c);
}

DisplayInfo Window::Display() const { return impl_->loop.Display(impl_->currentMonitor()); }

std::optional<std::string> Window::ReadClipboardText() { return impl_->readClipboard(); }
void Window::WriteClipboardText(std::string text) { impl_->writeClipboard(std::move(text)); }

Result<void> ShellOpen(const std::string& target) { return platform::OpenWithDesktop(target); }

}  // namespace vxo::ui::window
