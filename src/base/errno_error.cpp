// The C runtime's errors, the same on every system: an errno, its text and its kind.
#include <cerrno>
#include <cstring>

#include "base/error.h"

namespace vxo {

FsError FsErrorFromCode(int code) {
  switch (code) {
    case ENOENT: return FsError::NotFound;
    case EISDIR: return FsError::IsFolder;
    case ENOTDIR: return FsError::NotFolder;
    case ETXTBSY:
    case EBUSY: return FsError::Locked;
    case EACCES:
    case EPERM: return FsError::Denied;
    case EROFS: return FsError::ReadOnly;
    case ENOSPC:
#ifdef EDQUOT  // not in every C runtime
    case EDQUOT:
#endif
      return FsError::NoSpace;
    case ENAMETOOLONG: return FsError::NameTooLong;
    case EEXIST: return FsError::Exists;
    case ELOOP:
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
