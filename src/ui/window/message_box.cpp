#include "ui/window/message_box.h"

#include <cstdlib>

#include "ui/window/message_scene.h"
#include "ui/window/window.h"

namespace vxo::ui::window {

void MessageBox(std::string_view title, std::string_view text) {
  if (title.find('\0') != std::string_view::npos || text.find('\0') != std::string_view::npos) return;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return;  // the text already went to stderr
  MessageScene scene{std::string(title), std::string(text), gfx::DefaultFonts()};
  auto window = Window::New(title, {}, scene, scene.Width(), scene.Height(), WindowKind::Message);
  if (!window) return;
  Window& w = **window;
  scene.onDismiss = [&w] { w.Close(); };
  scene.onChange = [&w] { w.Redraw(); };
  (void)w.Run();
}

}  // namespace vxo::ui::window
