// The type of a standard handle on Windows, and which types are the user's redirection.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/desktop.h"
#include "platform/native_path.h"
#include "support/temp_dir.h"

namespace vxo::platform {
namespace {

NativeHandle native(HANDLE h) { return reinterpret_cast<NativeHandle>(h); }

TEST(Console, RedirectionByHandleType) {
  EXPECT_TRUE(isRedirected(FileType::Disk));
  EXPECT_TRUE(isRedirected(FileType::Pipe));
  EXPECT_FALSE(isRedirected(FileType::Char));
  EXPECT_FALSE(isRedirected(FileType::Unknown));

  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(::CreatePipe(&read, &write, nullptr, 0));
  EXPECT_EQ(FileTypeOf(native(write)), FileType::Pipe);
  ::CloseHandle(read);
  ::CloseHandle(write);
  testing::TempDir dir;
  HANDLE file = ::CreateFileW(NativePath(dir / "out").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(FileTypeOf(native(file)), FileType::Disk);
  ::CloseHandle(file);
  HANDLE nul = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  EXPECT_EQ(FileTypeOf(native(nul)), FileType::Char);
  ::CloseHandle(nul);
  // A standard handle that is not set (a windowed program's) and an invalid one.
  EXPECT_EQ(FileTypeOf(0), FileType::Unknown);
  EXPECT_EQ(FileTypeOf(kNoHandle), FileType::Unknown);
}

}  // namespace
}  // namespace vxo::platform
