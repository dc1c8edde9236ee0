/*
 * Walks an error's chain of causes to match sentinels, and turns errno values into errors and
 * back.
 */
#include "base/error.h"

#include <cstring>

namespace vxo {

bool Is(const Error& err, const Error& target) {
  for (std::optional<Error> e = err; e; e = e->Cause()) {
    if (e->SameAs(target)) return true;
  }
  return false;
}

Error ErrnoError(std::string_view what, int errnum) {
  std::string text(what);
  text += ": ";
  text += std::strerror(errnum);
  return Error::WithPayload(std::move(text), SystemError{errnum});
}

int ErrnoOf(const Error& err) {
  const SystemError* s = As<SystemError>(err);
  // 0 means that no SystemError was found.
  return s ? s->errnum : 0;
}

}  // namespace vxo
