// Finding and raising a running launcher's window by its window class.
#include <windows.h>

#include <string>

#include "platform/desktop.h"

namespace vxo::platform {

bool ActivateExistingWindow() {
  const std::wstring cls(kWindowClass.begin(), kWindowClass.end());
  HWND w = ::FindWindowW(cls.c_str(), nullptr);
  if (w == nullptr) return false;
  if (::IsIconic(w)) ::ShowWindow(w, SW_RESTORE);
  ::SetForegroundWindow(w);
  return true;
}

}  // namespace vxo::platform
