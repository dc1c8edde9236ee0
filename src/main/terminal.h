// What the console mode needs to know about its terminal.
#pragma once

#include <cstddef>

#include "platform/files.h"

namespace vxo::launcher {

// Standard output and standard error: descriptors 1 and 2 in the C runtime of every
// system.
inline constexpr int kStdout = 1;
inline constexpr int kStderr = 2;

// Whether the descriptor is a terminal.
bool IsTerminal(platform::NativeHandle fd);
// Whether both descriptors are the same terminal (one device), so that text written
// to one lands between the other's.
bool SameTerminal(int a, int b);
// The terminal's width in columns (TIOCGWINSZ), or `fallback` when it cannot be told.
size_t TerminalColumns(platform::NativeHandle fd, size_t fallback = 80);

}  // namespace vxo::launcher
