/*
 * Answers questions about terminals from what the kernel reports for a file descriptor.
 */
#include "main/terminal.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vxo::launcher {

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

bool SameTerminal(int a, int b) {
  if (!IsTerminal(a) || !IsTerminal(b)) return false;
  struct stat sa, sb;
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
  // st_rdev names the device itself, so descriptors opened separately on one terminal still match.
  return S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

size_t TerminalColumns(int fd, size_t fallback) {
  struct winsize ws {};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return fallback;
  return ws.ws_col;
}

void KeepStreamBytes() {}

}  // namespace vxo::launcher
