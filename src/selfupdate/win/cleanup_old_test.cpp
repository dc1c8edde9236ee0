// Deleting the replaced build on Windows, where a file that a process still has open
// (the replaced launcher, still ending) cannot be deleted.
#include <windows.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/native_path.h"
#include "selfupdate/selfupdate.h"
#include "support/temp_dir.h"

namespace vxo::selfupdate {
namespace {

using namespace std::chrono_literals;

// The file open as a running program's is: shared for reading, not for deletion.
HANDLE holdOpen(const std::string& path) {
  return ::CreateFileW(platform::NativePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool exists(const std::string& path) { return ::GetFileAttributesW(platform::NativePath(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(CleanupOld, DeletesOnceTheFileIsLetGoOrGivesUp) {
  testing::TempDir dir;
  const std::string old = dir / "vxostrel-launcher.exe.old";
  CleanupOld("");
  CleanupOld(dir / "absent.old");

  // Let go of after half a second, as a replaced launcher that ends: deleted then.
  testing::WriteFile(old, "old build");
  HANDLE h = holdOpen(old);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::jthread ends([h] {
    std::this_thread::sleep_for(500ms);
    ::CloseHandle(h);
  });
  CleanupOld(old);
  EXPECT_FALSE(exists(old));
  ends.join();

  // Held for good: ten tries, about 2 s, and no error.
  testing::WriteFile(old, "old build");
  HANDLE stuck = holdOpen(old);
  ASSERT_NE(stuck, INVALID_HANDLE_VALUE);
  const auto start = std::chrono::steady_clock::now();
  CleanupOld(old);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1800ms);
  EXPECT_TRUE(exists(old));
  ::CloseHandle(stuck);
}

}  // namespace
}  // namespace vxo::selfupdate
