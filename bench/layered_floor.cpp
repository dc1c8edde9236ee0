// What Wine itself costs a layered window, with nothing of the launcher's on the way: the
// launcher's kind of window (a borderless WS_POPUP with WS_EX_LAYERED, 800x600) given its
// pixels from a 32-bit DIB section through UpdateLayeredWindow.
//   bench_layered_floor start
//     → "shown <unix ms> sinceStart=<ms>ms sinceCreation=<ms>ms": the wall clock once the
//       first frame is presented and the window shown, the time since the program's
//       static initialisation (as the launcher counts its "sinceStart") and since the
//       process was created; then the program ends.
//   bench_layered_floor animate SECONDS [FPS [WIDTH HEIGHT]]   (defaults: 30, 800 600)
//     → "animating" once the window shows, then on the end "frames <n> cpu <s> s": every
//       period (SetTimer, as the launcher's repaint timer) the dirty area WIDTH x HEIGHT
//       is filled by a memset and presented through UpdateLayeredWindowIndirect with that
//       dirty rectangle. Its processor time, with the Wine server's, is the floor for
//       presenting those frames; bench/windowed_windows prints it beside the snow's.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr UINT_PTR kTimer = 1;
const auto kProgramStart = std::chrono::steady_clock::now();

struct Surface {
  HDC screen = nullptr;
  HDC mem = nullptr;
  uint8_t* bits = nullptr;
};

struct Animation {
  HWND hwnd = nullptr;
  Surface* surface = nullptr;
  RECT dirty{};
  long frames = 0;
  uint8_t shade = 0;
  ULONGLONG endAt = 0;
};
Animation animation;

long long unixMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

long long msSinceCreation() {
  FILETIME created, exited, kernel, user, now;
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
  ::GetSystemTimeAsFileTime(&now);
  auto ticks = [](const FILETIME& f) { return (static_cast<long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
  return (ticks(now) - ticks(created)) / 10000;
}

double cpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
  auto ticks = [](const FILETIME& f) { return (static_cast<long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
}

bool presentDirty(HWND hwnd, const Surface& s, const RECT& dirty) {
  POINT source{0, 0};
  SIZE size{kWidth, kHeight};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  UPDATELAYEREDWINDOWINFO info{};
  info.cbSize = sizeof info;
  info.hdcDst = s.screen;
  info.psize = &size;
  info.hdcSrc = s.mem;
  info.pptSrc = &source;
  info.pblend = &blend;
  info.dwFlags = ULW_ALPHA;
  info.prcDirty = &dirty;
  return ::UpdateLayeredWindowIndirect(hwnd, &info) != 0;
}

// Opaque pixels (alpha 255) of one shade in the rows and columns of `r`.
void fill(const Surface& s, const RECT& r, uint8_t shade) {
  for (LONG y = r.top; y < r.bottom; ++y) {
    uint8_t* row = s.bits + (static_cast<size_t>(y) * kWidth + r.left) * 4;
    const size_t bytes = static_cast<size_t>(r.right - r.left) * 4;
    std::memset(row, 255, bytes);  // every byte, the alpha among them; then the colour
    for (size_t i = 0; i < bytes; i += 4) row[i] = row[i + 1] = row[i + 2] = shade;
  }
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_TIMER && w == kTimer) {
    Animation& a = animation;
    if (::GetTickCount64() >= a.endAt) {
      ::PostQuitMessage(0);
      return 0;
    }
    // A memset of the whole dirty area: no drawing beyond what changes every pixel.
    a.shade = static_cast<uint8_t>(a.shade + 1);
    const RECT& r = a.dirty;
    for (LONG y = r.top; y < r.bottom; ++y) {
      std::memset(a.surface->bits + (static_cast<size_t>(y) * kWidth + r.left) * 4, a.shade | 0x80,
                  static_cast<size_t>(r.right - r.left) * 4);
    }
    if (presentDirty(hwnd, *a.surface, r)) ++a.frames;
    return 0;
  }
  if (msg == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(hwnd, msg, w, l);
}

int usage() {
  std::fprintf(stderr, "usage: bench_layered_floor start | animate SECONDS [FPS [WIDTH HEIGHT]]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const bool animate = std::strcmp(argv[1], "animate") == 0;
  if (!animate && std::strcmp(argv[1], "start") != 0) return usage();
  if (animate && argc < 3) return usage();
  const double seconds = animate ? std::atof(argv[2]) : 0;
  const double fps = argc > 3 ? std::atof(argv[3]) : 30;
  const int dirtyW = argc > 5 ? std::atoi(argv[4]) : kWidth;
  const int dirtyH = argc > 5 ? std::atoi(argv[5]) : kHeight;
  if (animate && (!(seconds > 0) || !(fps > 0) || dirtyW < 1 || dirtyW > kWidth || dirtyH < 1 || dirtyH > kHeight)) {
    return usage();
  }

  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = L"LayeredFloor";
  if (!::RegisterClassExW(&wc)) {
    std::fprintf(stderr, "RegisterClassEx failed: %lu\n", ::GetLastError());
    return 1;
  }
  HWND hwnd = ::CreateWindowExW(WS_EX_LAYERED | WS_EX_APPWINDOW, wc.lpszClassName, L"floor", WS_POPUP, 0, 0, kWidth,
                                kHeight, nullptr, nullptr, instance, nullptr);
  if (!hwnd) {
    std::fprintf(stderr, "CreateWindowEx failed: %lu\n", ::GetLastError());
    return 1;
  }

  Surface s;
  s.screen = ::GetDC(nullptr);
  s.mem = ::CreateCompatibleDC(s.screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = kWidth;
  bi.bmiHeader.biHeight = -kHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(s.screen, &bi, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!s.mem || !bitmap || !pixels) {
    std::fprintf(stderr, "CreateDIBSection failed: %lu\n", ::GetLastError());
    return 1;
  }
  HGDIOBJ old = ::SelectObject(s.mem, bitmap);
  s.bits = static_cast<uint8_t*>(pixels);
  fill(s, RECT{0, 0, kWidth, kHeight}, 0x30);

  // Placed in the middle of the primary screen, as the launcher is.
  const int x = (::GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
  const int y = (::GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
  ::SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(hwnd, SW_SHOW);
  ::SetForegroundWindow(hwnd);
  if (!presentDirty(hwnd, s, RECT{0, 0, kWidth, kHeight})) {
    std::fprintf(stderr, "UpdateLayeredWindow failed: %lu\n", ::GetLastError());
    return 1;
  }
  ::GdiFlush();

  int code = 0;
  if (!animate) {
    const long long since =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kProgramStart).count();
    std::printf("shown %lld sinceStart=%lldms sinceCreation=%lldms\n", unixMs(), since, msSinceCreation());
    std::fflush(stdout);
  } else {
    // The dirty area in the middle of the window.
    const LONG left = (kWidth - dirtyW) / 2;
    const LONG top = (kHeight - dirtyH) / 2;
    animation = Animation{hwnd, &s, RECT{left, top, left + dirtyW, top + dirtyH}, 0, 0,
                          ::GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000)};
    ::SetTimer(hwnd, kTimer, static_cast<UINT>(1000 / fps), nullptr);
    std::printf("animating\n");
    std::fflush(stdout);
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    std::printf("frames %ld cpu %.3f s\n", animation.frames, cpuSeconds());
    code = animation.frames > 0 ? 0 : 1;
  }
  ::SelectObject(s.mem, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(s.mem);
  ::ReleaseDC(nullptr, s.screen);
  ::DestroyWindow(hwnd);
  return code;
}
