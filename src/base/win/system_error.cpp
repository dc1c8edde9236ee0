// System errors on Windows, as far as the C runtime reports them: its errno, its text and
// its kind. (The codes of GetLastError come with the Windows platform layer.)
#include <cerrno>
#include <cstring>

#include "base/error.h"

namespace vxo {

FsError FsErrorFromCode(int code) {
  switch (code) {
    case ENOENT: return FsError::NotFound;
    case EISDIR: return FsError::IsFolder;
    case ENOTDIR: return FsError::NotFolder;
    case EBUSY: return FsError::Locked;
    case EACCES:
    case EPERM: return FsError::Denied;
    case EROFS: return FsError::ReadOnly;
    case ENOSPC: return FsError::NoSpace;
    case ENAMETOOLONG: return FsError::NameTooLong;
    case EEXIST: return FsError::Exists;
    case EMLINK: return FsError::Loop;
    default: return FsError::Other;
  }
}

Error ErrnoError(std::string_view what, int errnum) {
  std::string text(what);
  text += ": ";
  text += std::strerror(errnum);
  return Error::WithPayload(std::move(text), SystemError{errnum, FsErrorFromCode(errnum)});
}

}  // namespace vxo
