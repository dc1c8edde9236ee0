// The desktop around the launcher: finding a running launcher's window, opening links
// and files, and the console the launcher was started from.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/files.h"

namespace vxo::platform {

// The window class every launcher window carries.
inline constexpr std::string_view kWindowClass = "VXOstrelLauncherWindow";

// Finds a top-level window of class kWindowClass on the display, restores it when it
// is minimised and asks the window manager to bring it to the front. Returns whether
// one was found (false without a display).
bool ActivateExistingWindow();

// Hands a URL or a path to the desktop's opener (xdg-open): started without a shell,
// the text passed as one argument, not waited for. Fails when it cannot be started.
[[nodiscard]] Result<void> OpenWithDesktop(const std::string& target);

// Shows the file at `path` selected in its folder: asks the desktop's file manager over
// D-Bus (org.freedesktop.FileManager1.ShowItems, waiting at most 5 s for its answer),
// and opens the folder with OpenWithDesktop when no file manager answers.
[[nodiscard]] Result<void> RevealInFileManager(const std::string& path);

// What kind of object a standard stream is.
enum class FileType { Unknown, Disk, Char, Pipe };

// Whether a standard stream of this type was redirected by the user: a disk file or a
// pipe is; a terminal (character device) or an unknown type is not.
bool isRedirected(FileType type);

// The type of an open descriptor (Unknown when it cannot be queried).
FileType FileTypeOf(NativeHandle fd);

// A Linux process already shares its parent's terminal and streams, so nothing is
// attached; returns whether standard error leads anywhere (a terminal or a
// redirection). Windows: attaches this (windowed) program to the console of the process
// that started it and points stdout and stderr at that console, each unless the user
// redirected it to a file or a pipe; returns whether a console was attached (false when
// the parent has none or this process has one already; nothing changes then).
bool AttachParentConsole();

}  // namespace vxo::platform
