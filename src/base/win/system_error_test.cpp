#include <windows.h>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/fmt.h"

namespace vxo {
namespace {

// Every code of GetLastError() a caller has to tell apart lands in its class; the text is
// the system's, without its line break and full stop.
TEST(SystemError, WindowsCodeGivesItsKind) {
  const struct {
    unsigned long code;
    FsError kind;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, FsError::NotFound},  {ERROR_PATH_NOT_FOUND, FsError::NotFound},
      {ERROR_SHARING_VIOLATION, FsError::Locked}, {ERROR_LOCK_VIOLATION, FsError::Locked},
      {ERROR_USER_MAPPED_FILE, FsError::Locked},
      {ERROR_ACCESS_DENIED, FsError::Denied},     {ERROR_WRITE_PROTECT, FsError::ReadOnly},
      {ERROR_HANDLE_DISK_FULL, FsError::NoSpace}, {ERROR_DISK_FULL, FsError::NoSpace},
      {ERROR_ALREADY_EXISTS, FsError::Exists},    {ERROR_FILE_EXISTS, FsError::Exists},
      {ERROR_FILENAME_EXCED_RANGE, FsError::NameTooLong}, {ERROR_INVALID_PARAMETER, FsError::Other},
      {ERROR_DIR_NOT_EMPTY, FsError::Other},      {ERROR_NOT_SAME_DEVICE, FsError::Other},
  };
  for (const auto& c : cases) {
    Error err = Errorf("updating: %w", WindowsError("open a", c.code));
    EXPECT_EQ(FsErrorOf(err), c.kind) << err.Message();
    EXPECT_EQ(ErrnoOf(err), static_cast<int>(c.code));
    const std::string& text = err.Message();
    EXPECT_TRUE(text.starts_with("updating: open a: ")) << text;
    EXPECT_GT(text.size(), std::string("updating: open a: ").size()) << text;
    EXPECT_NE(text.back(), '.') << text;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  }
  // A code the system has no text for is named by its number.
  EXPECT_EQ(WindowsError("read f", 0xE0001234).Message(), "read f: error 3758101044");
}

}  // namespace
}  // namespace vxo
