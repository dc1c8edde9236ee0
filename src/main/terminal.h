// What the console mode needs to know about its terminal.
#pragma once

#include <cstddef>

namespace vxo::launcher {

// Standard output and standard error: descriptors 1 and 2 in the C runtime of every
// system.
inline constexpr int kStdout = 1;
inline constexpr int kStderr = 2;

// Whether the C runtime's descriptor is a terminal (on Windows: a console).
bool IsTerminal(int fd);
// Whether both descriptors are the same terminal (one device), so that text written
// to one lands between the other's. A Windows process has one console: any two
// descriptors on a console are on that one.
bool SameTerminal(int a, int b);
// The terminal's width in columns (TIOCGWINSZ; on Windows the console window's), or
// `fallback` when it cannot be told.
size_t TerminalColumns(int fd, size_t fallback = 80);

// Makes stdout and stderr carry the bytes written, as they are: on Windows the C
// runtime would turn each "\n" into "\r\n" in a redirected file or pipe (a console
// shows either alike). Nothing to do on Linux.
void KeepStreamBytes();

}  // namespace vxo::launcher
