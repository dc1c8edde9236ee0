// Consoles told apart from files, pipes and the NUL device on Windows; a console of its
// own for a child run of this test program.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "main/terminal.h"
#include "platform/native_path.h"
#include "platform/win/test_child.h"
#include "support/temp_dir.h"

namespace vxo::launcher {
namespace {

// A C runtime descriptor on `h` (closed with it).
int descriptorOf(HANDLE h) { return ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY); }

TEST(Terminal, FilesPipesAndTheNulDeviceAreNoTerminal) {
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(::CreatePipe(&read, &write, nullptr, 0));
  const int pipe = descriptorOf(write);
  testing::TempDir dir;
  const int file = descriptorOf(::CreateFileW(platform::NativePath(dir / "out").c_str(), GENERIC_WRITE, 0, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  // A character device like a console, but without a console's mode.
  const int nul = descriptorOf(
      ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_GE(pipe, 0);
  ASSERT_GE(file, 0);
  ASSERT_GE(nul, 0);
  for (int fd : {pipe, file, nul}) {
    EXPECT_FALSE(IsTerminal(fd)) << fd;
    EXPECT_EQ(TerminalColumns(fd, 100), 100u) << fd;
  }
  EXPECT_FALSE(SameTerminal(nul, nul));
  EXPECT_FALSE(IsTerminal(-1));
  ::_close(pipe);
  ::_close(file);
  ::_close(nul);
  ::CloseHandle(read);
}

// Run in a console of its own: stdout and stderr are that console, with its width.
TEST(Terminal, DISABLED_ChildOnItsConsole) {
  if (!IsTerminal(kStdout) || !IsTerminal(kStderr)) std::exit(3);
  if (!SameTerminal(kStdout, kStderr)) std::exit(4);
  const size_t columns = TerminalColumns(kStdout, 0);
  if (columns == 0 || columns > 1000) std::exit(5);
  std::exit(platform::testing::kChildDone);
}

TEST(Terminal, AConsoleIsATerminalWithItsWidth) {
  platform::testing::Child child("Terminal.DISABLED_ChildOnItsConsole", CREATE_NO_WINDOW);
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Wait(), DWORD(platform::testing::kChildDone)) << "3-5: the step that failed";
}

}  // namespace
}  // namespace vxo::launcher
