/*
 * Runs the terminal queries against two pseudo-terminals and a pipe, which stands for redirected
 * output. Widths are set with TIOCSWINSZ and read back through TerminalColumns.
 */
#include "main/terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vxo::launcher {
namespace {

// A pseudo-terminal's two ends, opened here: no real terminal needed.
struct Pty {
  // -1 marks an end that was not opened: the destructor skips it and the test checks for it.
  int master = -1, slave = -1;
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // The slave can be opened only after grantpt and unlockpt.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    if (const char* name = ::ptsname(master)) slave = ::open(name, O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
};

TEST(Terminal, TellsTerminalsApartAndReadsTheWidth) {
  Pty a, b;
  if (a.slave < 0 || b.slave < 0) GTEST_SKIP() << "no pseudo-terminals here";
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // Another descriptor number for the same device: SameTerminal must not compare numbers.
  int again = ::dup(a.slave);

  EXPECT_TRUE(IsTerminal(a.slave));
  EXPECT_FALSE(IsTerminal(pipeFds[1]));
  EXPECT_TRUE(SameTerminal(a.slave, again));
  EXPECT_FALSE(SameTerminal(a.slave, b.slave));
  EXPECT_FALSE(SameTerminal(a.slave, pipeFds[1]));
  EXPECT_FALSE(SameTerminal(pipeFds[0], pipeFds[1]));

  struct winsize ws {};
  ws.ws_col = 132;
  ws.ws_row = 40;
  ASSERT_EQ(::ioctl(a.slave, TIOCSWINSZ, &ws), 0);
  // The size belongs to the terminal, so a width set through one descriptor shows through its
  // duplicate.
  EXPECT_EQ(TerminalColumns(again), 132u);
  ws.ws_col = 0;  // a terminal that does not tell
  ASSERT_EQ(::ioctl(b.slave, TIOCSWINSZ, &ws), 0);
  EXPECT_EQ(TerminalColumns(b.slave), 80u);
  // The size query fails on a pipe, so the caller's fallback comes back.
  EXPECT_EQ(TerminalColumns(pipeFds[1], 100), 100u);

  ::close(again);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

}  // namespace
}  // namespace vxo::launcher
