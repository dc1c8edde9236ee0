// The desktop around the launcher: finding a running launcher's window, message
// boxes, and the console the launcher was started from.
#pragma once

#include <string_view>

namespace vxo::platform {

// The window class every launcher window carries.
inline constexpr std::string_view kWindowClass = "VXOstrelLauncherWindow";

// Finds a top-level window of class kWindowClass on the display, restores it when it
// is minimised and asks the window manager to bring it to the front. Returns whether
// one was found (false without a display).
bool ActivateExistingWindow();

// Shows a modal message with an error icon. Until the launcher's own window platform
// exists the message goes to stderr. A title or text holding a NUL shows nothing.
void MessageBox(std::string_view title, std::string_view text);

// What kind of object a standard stream is.
enum class FileType { Unknown, Disk, Char, Pipe };

// Whether a standard stream of this type was redirected by the user: a disk file or a
// pipe is; a terminal (character device) or an unknown type is not.
bool isRedirected(FileType type);

// The type of an open descriptor (Unknown when it cannot be queried).
FileType FileTypeOf(int fd);

// A Linux process already shares its parent's terminal and streams, so nothing is
// attached; returns whether standard error leads anywhere (a terminal or a
// redirection).
bool AttachParentConsole();

}  // namespace vxo::platform
