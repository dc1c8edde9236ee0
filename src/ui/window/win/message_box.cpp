// The message box on Windows: the system's own, with the error icon, in front of every
// other window. Where none can be shown (no desktop, as under a service), the message
// goes to stderr as on a machine without a display.
#include <windows.h>
#undef MessageBox  // windows.h's name for MessageBoxW, not ours

#include <cstdio>
#include <string>

#include "base/utf8.h"
#include "ui/window/message_box.h"

namespace vxo::ui::window {
namespace {

std::wstring wide(std::string_view text) {
  const std::u16string u16 = utf8::ToUTF16(text);
  return std::wstring(u16.begin(), u16.end());
}

}  // namespace

void MessageBox(std::string_view title, std::string_view text) {
  if (title.find('\0') != std::string_view::npos || text.find('\0') != std::string_view::npos) return;
  // MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST, no owner window.
  constexpr UINT kStyle = MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST;
  static_assert(kStyle == 0x50010);
  if (::MessageBoxW(nullptr, wide(text).c_str(), wide(title).c_str(), kStyle) > 0) return;
  std::string box;
  box.reserve(title.size() + text.size() + 4);
  box.append("[").append(title).append("] ").append(text).append("\n");
  std::fwrite(box.data(), 1, box.size(), stderr);
  std::fflush(stderr);
}

}  // namespace vxo::ui::window
