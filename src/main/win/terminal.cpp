// The console behind a C runtime descriptor on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "main/terminal.h"

namespace vxo::launcher {
namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

bool IsTerminal(int fd) {
  HANDLE h = handleOf(fd);
  DWORD mode = 0;
  // NUL is a character device too, but no console: only a console has a mode.
  return h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_CHAR && ::GetConsoleMode(h, &mode);
}

bool SameTerminal(int a, int b) { return IsTerminal(a) && IsTerminal(b); }

size_t TerminalColumns(int fd, size_t fallback) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(handleOf(fd), &info)) return fallback;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? static_cast<size_t>(columns) : fallback;
}

void KeepStreamBytes() {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_setmode(kStdout, _O_BINARY);
  ::_setmode(kStderr, _O_BINARY);
}

}  // namespace vxo::launcher
