/*
 * Copies a screen rectangle through GDI into a 32-bit bitmap and returns its bytes, four to a
 * pixel in blue, green, red, unused order; an empty size gives an empty vector.
 */
#include "support/screen.h"

#include <windows.h>

namespace vxo::testing {

std::vector<uint8_t> ScreenPixels(int left, int top, int width, int height) {
  std::vector<uint8_t> out;
  if (width <= 0 || height <= 0) return out;
  HDC screen = ::GetDC(nullptr);
  HDC mem = ::CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  // The negative height puts the top row first in memory.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(mem, bmp);
  ::BitBlt(mem, 0, 0, width, height, screen, left, top, SRCCOPY);
  ::GdiFlush();
  const auto* p = static_cast<const uint8_t*>(bits);
  // The pixels belong to bmp, so they are copied before it is deleted.
  out.assign(p, p + size_t(width) * size_t(height) * 4);
  ::SelectObject(mem, old);
  ::DeleteObject(bmp);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
  return out;
}

}  // namespace vxo::testing
