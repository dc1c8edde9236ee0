// A small modal message of our own: the title, the text and an OK button, above every
// other window. Enter, Escape, the OK button or the close request end it. On Windows it
// is the system's message box with the error icon.
#pragma once

#include <string_view>

namespace vxo::ui::window {

// Shows the message and returns when the player dismissed it. Without a display (or
// when no window can be made there) the message goes to stderr as "[title] text"; a
// title or text holding a NUL shows nothing.
void MessageBox(std::string_view title, std::string_view text);

}  // namespace vxo::ui::window
