#include "ui/window/message_box.h"

#include <cstdio>
#include <string>

#include "ui/window/message_scene.h"
#include "ui/window/screen.h"
#include "ui/window/window.h"

namespace vxo::ui::window {
namespace {

// Where there is no screen to show it on, the message goes to stderr, after the error
// line that the caller already wrote there.
void toStderr(std::string_view title, std::string_view text) {
  std::string box;
  box.reserve(title.size() + text.size() + 4);
  box.append("[").append(title).append("] ").append(text).append("\n");
  std::fwrite(box.data(), 1, box.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void MessageBox(std::string_view title, std::string_view text) {
  if (title.find('\0') != std::string_view::npos || text.find('\0') != std::string_view::npos) return;
  if (!ScreenAvailable()) return toStderr(title, text);
  MessageScene scene{std::string(title), std::string(text), gfx::DefaultFonts()};
  auto window = Window::New(title, {}, scene, scene.Width(), scene.Height(), WindowKind::Message);
  if (!window) return toStderr(title, text);
  Window& w = **window;
  scene.onDismiss = [&w] { w.Close(); };
  scene.onChange = [&w] { w.Redraw(); };
  (void)w.Run();
}

}  // namespace vxo::ui::window
