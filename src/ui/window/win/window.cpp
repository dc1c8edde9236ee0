// The window on Windows: a borderless layered window (WS_POPUP, WS_EX_LAYERED) whose
// pixels are a 32-bit top-down DIB section, presented with per-pixel alpha by
// UpdateLayeredWindow, or painted opaque with BitBlt once the system refused that. The
// message loop runs on the thread that made the window; a private message wakes it for
// posted closures, redraw requests and Close; timer 1 is the repaint timer. Painting,
// pacing and the closure queue are the frame loop's (frame_loop.h); this file supplies
// its pixels, presentation, timer and wake-ups, and hands it the window's messages.
#include "ui/window/window.h"

#include <windows.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/fmt.h"
#include "base/utf8.h"
#include "ui/window/frame_loop.h"
#include "ui/window/icon.h"
#include "ui/window/monitors.h"
#include "ui/window/pacing.h"
#include "ui/window/scale.h"

namespace vxo::ui::window {
namespace {

constexpr wchar_t kLauncherClass[] = L"VXOstrelLauncherWindow";
constexpr wchar_t kMessageClass[] = L"VXOstrelLauncherMessage";
// Wakes the loop: posted closures, a redraw request, or Close.
constexpr UINT kWakeMessage = WM_APP + 2;
constexpr UINT_PTR kRepaintTimer = 1;
#ifndef WM_DPICHANGED
constexpr UINT WM_DPICHANGED = 0x02E0;
#endif

std::wstring wide(std::string_view utf8) {
  std::u16string s = utf8::ToUTF16(utf8);
  return std::wstring(s.begin(), s.end());
}

std::string narrow(std::wstring_view w) {
  return utf8::FromUTF16(std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size()));
}

RECT toRECT(const gfx::Rect& r) { return RECT{r.Min.X, r.Min.Y, r.Max.X, r.Max.Y}; }
gfx::Rect fromRECT(const RECT& r) { return {{r.left, r.top}, {r.right, r.bottom}}; }

// A system cursor's resource id (the IDC_ names are narrow in a build without UNICODE).
LPCWSTR systemCursor(LPCSTR id) { return reinterpret_cast<LPCWSTR>(id); }

bool keyIsDown(int vk) { return (::GetKeyState(vk) & 0x8000) != 0; }

gfx::KeyModifiers currentModifiers() {
  gfx::KeyModifiers m;
  if (keyIsDown(VK_SHIFT)) m = m | gfx::ModShift;
  if (keyIsDown(VK_CONTROL)) m = m | gfx::ModCtrl;
  if (keyIsDown(VK_MENU)) m = m | gfx::ModAlt;
  return m;
}

template <class F>
F user32Function(const char* name) {
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(user32, name))) : nullptr;
}

// Per-monitor DPI for the process, so that the system neither scales the window's
// pixels nor hides the monitor's DPI: the newest form the system offers.
void declareDPIAwareness() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  if (auto set = user32Function<SetContext>("SetProcessDpiAwarenessContext")) {
    if (set(reinterpret_cast<HANDLE>(-4)) || set(reinterpret_cast<HANDLE>(-3))) return;  // per monitor (v2, v1)
  }
  if (auto aware = user32Function<BOOL(WINAPI*)()>("SetProcessDPIAware")) aware();
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Both window classes, once per process; a failure is kept and returned by every New.
const Result<void>& registerClasses() {
  static const Result<void> registered = []() -> Result<void> {
    declareDPIAwareness();
    for (const wchar_t* name : {kLauncherClass, kMessageClass}) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.style = CS_HREDRAW | CS_VREDRAW;
      wc.lpfnWndProc = windowProc;
      wc.hInstance = ::GetModuleHandleW(nullptr);
      wc.hCursor = ::LoadCursorW(nullptr, systemCursor(IDC_ARROW));
      wc.lpszClassName = name;
      if (!::RegisterClassExW(&wc)) return Fail(WindowsError("win32: RegisterClassEx", ::GetLastError()));
    }
    return {};
  }();
  return registered;
}

BOOL CALLBACK addMonitor(HMONITOR handle, HDC, LPRECT, LPARAM list) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (::GetMonitorInfoW(handle, &info)) {
    reinterpret_cast<std::vector<Monitor>*>(list)->push_back(
        {fromRECT(info.rcMonitor), fromRECT(info.rcWork), (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  }
  return TRUE;
}

std::vector<Monitor> displayMonitors() {
  std::vector<Monitor> out;
  ::EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&out));
  return out;
}

// An icon of the ICO file's image nearest `size`: its straight-alpha pixels as the
// colour bitmap (the mask is then unused, but required).
Result<HICON> iconOf(std::string_view ico, int size) {
  auto image = decodeIcon(ico, size);
  if (!image) return Fail(image);
  BITMAPV5HEADER h{};
  h.bV5Size = sizeof h;
  h.bV5Width = image->width;
  h.bV5Height = -image->height;
  h.bV5Planes = 1;
  h.bV5BitCount = 32;
  h.bV5Compression = BI_BITFIELDS;
  h.bV5RedMask = 0x00FF0000;
  h.bV5GreenMask = 0x0000FF00;
  h.bV5BlueMask = 0x000000FF;
  h.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  HBITMAP color =
      ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
  ::ReleaseDC(nullptr, screen);
  if (!color || !bits) {
    if (color) ::DeleteObject(color);
    return Fail(WindowsError("win32: CreateIconIndirect", ::GetLastError()));
  }
  std::memcpy(bits, image->argb.data(), image->argb.size() * 4);  // 0xAARRGGBB: B, G, R, A in memory
  HBITMAP mask = ::CreateBitmap(image->width, image->height, 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, color};
  HICON icon = mask ? ::CreateIconIndirect(&info) : nullptr;
  const DWORD err = ::GetLastError();
  if (mask) ::DeleteObject(mask);
  ::DeleteObject(color);
  if (!icon) return Fail(WindowsError("win32: CreateIconIndirect", err));
  return icon;
}

}  // namespace

struct Window::Impl final : NativeWindow {
  Impl(Scene& s, int w, int h, WindowKind k) : kind(k), loop(s, w, h, *this) {}
  ~Impl() override;

  WindowKind kind;
  FrameLoop loop;
  HWND hwnd = nullptr;
  bool destroyed = false;

  // The surfaces: the screen's device context, a memory context and the DIB section
  // selected into it (the object it replaced kept to restore).
  HDC screenDC = nullptr, memDC = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldObject = nullptr;
  uint8_t* bits = nullptr;
  int width = 0, height = 0;
  bool layeredStyle = true;  // WS_EX_LAYERED is set

  bool tracking = false;  // a mouse-leave notification is armed
  HCURSOR cursors[3] = {};
  gfx::Cursor lastCursor = gfx::CursorArrow;
  HICON bigIcon = nullptr, smallIcon = nullptr;

  Result<void> create(std::string_view title, std::string_view icon);
  void setIcon(std::string_view ico);
  void releaseSurfaces();
  int dpiForWindow() const;
  // The monitor the window is on (the one nearest its middle).
  Monitor currentMonitor() const;
  void trackMouseLeave();
  void mouseLeft();
  void paintOpaque();
  LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);

  // NativeWindow
  Result<void> ResizeSurface(int width, int height) override;
  uint8_t* Pixels() override { return bits; }
  Result<void> PresentLayered(const gfx::Rect& area) override;
  void PresentOpaque(const gfx::Rect& area) override;
  void ArmTimer(milliseconds period) override;
  void Wake() override { ::PostMessageW(hwnd, kWakeMessage, 0, 0); }
  std::optional<std::string> ClipboardText() override;
  void SetCursor(gfx::Cursor cursor) override;
};

namespace {

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    reinterpret_cast<Window::Impl*>(create->lpCreateParams)->hwnd = hwnd;
  }
  auto* w = reinterpret_cast<Window::Impl*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!w) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
  // Nothing thrown may cross the system's frames: a failure is reported and the
  // message counts as handled.
  LRESULT result = 0;
  RunGuarded([&] { result = w->handle(msg, wParam, lParam); });
  return result;
}

}  // namespace

Window::Impl::~Impl() {
  if (hwnd && !destroyed) ::DestroyWindow(hwnd);
  releaseSurfaces();
  if (smallIcon && smallIcon != bigIcon) ::DestroyIcon(smallIcon);
  if (bigIcon) ::DestroyIcon(bigIcon);
}

// --- Creation ---------------------------------------------------------------------

Result<void> Window::Impl::create(std::string_view title, std::string_view icon) {
  auto fail = [](const Error& e) { return Fail(Errorf("window: creating the window: %w", e)); };
  if (const auto& registered = registerClasses(); !registered) return fail(registered.error());
  cursors[gfx::CursorArrow] = ::LoadCursorW(nullptr, systemCursor(IDC_ARROW));
  cursors[gfx::CursorHand] = ::LoadCursorW(nullptr, systemCursor(IDC_HAND));
  cursors[gfx::CursorText] = ::LoadCursorW(nullptr, systemCursor(IDC_IBEAM));

  const bool launcher = kind == WindowKind::Launcher;
  DWORD exStyle = WS_EX_LAYERED | WS_EX_APPWINDOW | (launcher ? 0 : WS_EX_TOPMOST);
  // The logical size until the surfaces give the device size.
  HWND made = ::CreateWindowExW(exStyle, launcher ? kLauncherClass : kMessageClass, wide(title).c_str(),
                                WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 800, 600, nullptr, nullptr,
                                ::GetModuleHandleW(nullptr), this);
  if (!made) return fail(WindowsError("win32: CreateWindowEx", ::GetLastError()));
  if (!icon.empty()) setIcon(icon);

  // The window opens on the primary monitor, inside that monitor's work area.
  const std::vector<Monitor> monitors = displayMonitors();
  const Monitor home = primaryMonitor(monitors).value_or(Monitor{});
  if (auto r = loop.Rescale(dpiForWindow(), home.workArea); !r) return r;
  if (!home.workArea.Empty()) {
    gfx::Point at = placeIn(home.workArea, loop.Width(), loop.Height());
    ::SetWindowPos(hwnd, nullptr, at.X, at.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::ShowWindow(hwnd, SW_SHOW);
  ::SetForegroundWindow(hwnd);
  return {};
}

void Window::Impl::setIcon(std::string_view ico) {
  // A failure leaves the window without an icon; the 32-pixel icon also serves as the
  // small one when the 16-pixel one fails.
  auto big = iconOf(ico, 32);
  if (!big) return;
  bigIcon = *big;
  auto small = iconOf(ico, 16);
  smallIcon = small ? *small : bigIcon;
  ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
  ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
}

int Window::Impl::dpiForWindow() const {
  using GetDpi = UINT(WINAPI*)(HWND);
  static const GetDpi getDpi = user32Function<GetDpi>("GetDpiForWindow");
  if (getDpi) {
    if (UINT dpi = getDpi(hwnd)) return static_cast<int>(dpi);
  }
  HDC screen = ::GetDC(nullptr);
  int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

Monitor Window::Impl::currentMonitor() const {
  const std::vector<Monitor> monitors = displayMonitors();
  RECT r{};
  if (::GetWindowRect(hwnd, &r)) {
    if (auto m = monitorAt(monitors, middleOf({r.left, r.top}, r.right - r.left, r.bottom - r.top))) return *m;
  }
  return primaryMonitor(monitors).value_or(Monitor{});
}

// --- What the frame loop needs of the window --------------------------------------

void Window::Impl::releaseSurfaces() {
  if (memDC) {
    if (oldObject) ::SelectObject(memDC, oldObject);
    ::DeleteDC(memDC);
  }
  if (bitmap) ::DeleteObject(bitmap);
  if (screenDC) ::ReleaseDC(nullptr, screenDC);
  memDC = nullptr;
  bitmap = nullptr;
  oldObject = nullptr;
  screenDC = nullptr;
  bits = nullptr;
}

Result<void> Window::Impl::ResizeSurface(int w, int h) {
  releaseSurfaces();
  screenDC = ::GetDC(nullptr);
  if (!screenDC) return Fail(Error("win32: GetDC failed"));
  memDC = ::CreateCompatibleDC(screenDC);
  if (!memDC) {
    releaseSurfaces();
    return Fail(Error("win32: CreateCompatibleDC failed"));
  }
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;  // top-down rows
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  bitmap = ::CreateDIBSection(screenDC, &bi, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!bitmap || !pixels) {
    const DWORD err = ::GetLastError();
    releaseSurfaces();
    return Fail(WindowsError("win32: CreateDIBSection", err));
  }
  oldObject = ::SelectObject(memDC, bitmap);
  bits = static_cast<uint8_t*>(pixels);
  width = w;
  height = h;
  ::SetWindowPos(hwnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return {};
}

Result<void> Window::Impl::PresentLayered(const gfx::Rect& area) {
  POINT source{0, 0};
  SIZE size{width, height};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // Only the part that changed is taken from the pixels.
  RECT dirty = toRECT(area);
  UPDATELAYEREDWINDOWINFO info{};
  info.cbSize = sizeof info;
  info.hdcDst = screenDC;
  info.psize = &size;
  info.hdcSrc = memDC;
  info.pptSrc = &source;
  info.pblend = &blend;
  info.dwFlags = ULW_ALPHA;
  info.prcDirty = &dirty;
  if (!::UpdateLayeredWindowIndirect(hwnd, &info)) return Fail(WindowsError("UpdateLayeredWindow", ::GetLastError()));
  return {};
}

void Window::Impl::PresentOpaque(const gfx::Rect& area) {
  if (layeredStyle) {
    // Ordinary painting from now on: the frame over black, square corners.
    layeredStyle = false;
    ::SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & ~WS_EX_LAYERED);
    ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  RECT r = toRECT(area);
  ::InvalidateRect(hwnd, &r, FALSE);
}

void Window::Impl::paintOpaque() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(hwnd, &ps);
  if (dc && memDC) {
    const RECT& r = ps.rcPaint;
    ::BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memDC, r.left, r.top, SRCCOPY);
  }
  ::EndPaint(hwnd, &ps);
}

void Window::Impl::ArmTimer(milliseconds period) {
  if (period.count() <= 0) {
    ::KillTimer(hwnd, kRepaintTimer);
    return;
  }
  ::SetTimer(hwnd, kRepaintTimer, static_cast<UINT>(period.count()), nullptr);
}

std::optional<std::string> Window::Impl::ClipboardText() {
  if (!::OpenClipboard(nullptr)) return std::nullopt;
  std::optional<std::string> text;
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const wchar_t*>(::GlobalLock(data))) {
      const size_t most = ::GlobalSize(data) / sizeof(wchar_t);
      text = narrow(std::wstring_view(p, std::find(p, p + most, L'\0') - p));
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return text;
}

void Window::Impl::SetCursor(gfx::Cursor shape) {
  lastCursor = static_cast<gfx::Cursor>(std::clamp<int>(shape, 0, 2));
  ::SetCursor(cursors[lastCursor]);
}

// --- Messages ---------------------------------------------------------------------

void Window::Impl::trackMouseLeave() {
  if (tracking) return;
  TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd, 0};
  if (::TrackMouseEvent(&t)) tracking = true;
}

void Window::Impl::mouseLeft() {
  tracking = false;
  POINT p;
  std::optional<gfx::Point> inside;
  RECT r;
  if (::GetCursorPos(&p) && ::GetWindowRect(hwnd, &r) && ::PtInRect(&r, p) && ::ScreenToClient(hwnd, &p)) {
    inside = gfx::Point{p.x, p.y};
  }
  loop.PointerLeft(inside);
}

LRESULT Window::Impl::handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);  // signed 16-bit values
  switch (msg) {
    case kWakeMessage:
      if (loop.Closed()) {
        if (!destroyed) ::DestroyWindow(hwnd);
      } else {
        loop.Woken();
      }
      return 0;
    case WM_DESTROY:
      destroyed = true;
      loop.Stop();
      releaseSurfaces();
      ::PostQuitMessage(0);
      return 0;
    case WM_CLOSE:
      loop.Close();
      return 0;
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED) {
        loop.Minimized();
      } else if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED) {
        loop.Restored();
      }
      break;
    case WM_TIMER:
      if (wParam != kRepaintTimer) break;
      if (::IsIconic(hwnd)) {
        loop.Minimized();
      } else {
        loop.Restored();
        loop.Tick();
      }
      return 0;
    case WM_PAINT:
      if (layeredStyle) break;
      paintOpaque();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETCURSOR:
      if (LOWORD(lParam) != HTCLIENT) break;
      ::SetCursor(cursors[lastCursor]);
      return TRUE;
    case WM_MOUSEMOVE:
      trackMouseLeave();
      loop.PointerMoved(x, y);
      return 0;
    case WM_MOUSELEAVE:
    case WM_NCMOUSELEAVE:
      mouseLeft();
      return 0;
    case WM_LBUTTONDOWN:
      if (!loop.ButtonDown(x, y)) {
        // The background: the system moves the window while the button is held, as it
        // does for a caption bar.
        ::ReleaseCapture();
        ::SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
      }
      return 0;
    case WM_LBUTTONUP:
      loop.ButtonUp(x, y);
      return 0;
    case WM_KEYDOWN:
      loop.Key(static_cast<int>(wParam), currentModifiers());
      return 0;
    case WM_CHAR:
      loop.Char(static_cast<uint16_t>(wParam));
      return 0;
    case WM_DPICHANGED:
      // The position stays; the scale and size follow the new DPI.
      loop.DPIChanged(LOWORD(wParam), currentMonitor().workArea);
      return 0;
    case WM_DISPLAYCHANGE:
      loop.DisplayChanged(dpiForWindow(), currentMonitor().workArea);
      break;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

// --- The public face --------------------------------------------------------------

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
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
  MSG msg;
  while (true) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) return {};
    if (got < 0) return Fail(WindowsError("window: GetMessage", ::GetLastError()));
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

void Window::Post(std::function<void()> fn) { impl_->loop.Post(std::move(fn)); }
void Window::Redraw() { impl_->loop.Redraw(); }
void Window::Close() { impl_->loop.Close(); }
void Window::Minimize() { ::ShowWindowAsync(impl_->hwnd, SW_MINIMIZE); }

DisplayInfo Window::Display() const { return impl_->loop.Display(impl_->currentMonitor()); }

std::optional<std::string> Window::ReadClipboardText() { return impl_->ClipboardText(); }

void Window::WriteClipboardText(std::string text) {
  Impl& w = *impl_;
  const std::wstring units = wide(text);
  if (!::OpenClipboard(w.hwnd)) return;
  ::EmptyClipboard();
  if (HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, (units.size() + 1) * sizeof(wchar_t))) {
    if (auto* p = static_cast<wchar_t*>(::GlobalLock(mem))) {
      std::memcpy(p, units.c_str(), (units.size() + 1) * sizeof(wchar_t));
      ::GlobalUnlock(mem);
      if (!::SetClipboardData(CF_UNICODETEXT, mem)) ::GlobalFree(mem);  // the clipboard owns it otherwise
    } else {
      ::GlobalFree(mem);
    }
  }
  ::CloseClipboard();
}

Result<void> ShellOpen(const std::string& target) {
  auto r = reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", wide(target).c_str(), nullptr, nullptr, SW_SHOW));
  if (r > 32) return {};
  return Fail(WindowsError(Sprintf("ShellExecute %q", target), static_cast<unsigned long>(r)));
}

}  // namespace vxo::ui::window
