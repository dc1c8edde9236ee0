#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/fmt.h"

namespace vxo {
namespace {

// Every errno a caller has to tell apart lands in its class; the text stays the system's.
TEST(SystemError, ErrnoGivesItsKind) {
  const struct {
    int errnum;
    FsError kind;
  } cases[] = {
      {ENOENT, FsError::NotFound},     {EISDIR, FsError::IsFolder},       {ENOTDIR, FsError::NotFolder},
      {ETXTBSY, FsError::Locked},      {EBUSY, FsError::Locked},          {EACCES, FsError::Denied},
      {EPERM, FsError::Denied},        {EROFS, FsError::ReadOnly},        {ENOSPC, FsError::NoSpace},
      {ENAMETOOLONG, FsError::NameTooLong}, {EEXIST, FsError::Exists},
#ifdef EDQUOT  // not in every C runtime
      {EDQUOT, FsError::NoSpace},
#endif
      {ELOOP, FsError::Loop},          {EMLINK, FsError::Loop},           {EINVAL, FsError::Other},
      {EIO, FsError::Other},           {ENOTEMPTY, FsError::Other},       {EXDEV, FsError::Other},
  };
  for (const auto& c : cases) {
    Error err = Errorf("updating: %w", ErrnoError("open a", c.errnum));
    EXPECT_EQ(FsErrorOf(err), c.kind) << err.Message();
    EXPECT_TRUE(IsFsError(err, c.kind)) << err.Message();
    EXPECT_EQ(ErrnoOf(err), c.errnum);
    EXPECT_EQ(err.Message(), std::string("updating: open a: ") + std::strerror(c.errnum));
  }
  // No system call failed: no kind at all, not even Other.
  EXPECT_EQ(FsErrorOf(Error("a: got 3 bytes, expected 4")), std::nullopt);
  EXPECT_FALSE(IsFsError(Error("x"), FsError::Other));
}

}  // namespace
}  // namespace vxo
