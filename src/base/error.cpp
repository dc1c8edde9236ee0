/*
 * Follows an error's cause chain from the outermost layer inward, matching a sentinel by identity
 * or the first SystemError payload, whose code or kind it returns.
 */
#include "base/error.h"

namespace vxo {

bool Is(const Error& err, const Error& target) {
  for (std::optional<Error> e = err; e; e = e->Cause()) {
    if (e->SameAs(target)) return true;
  }
  return false;
}

int ErrnoOf(const Error& err) {
  const SystemError* s = As<SystemError>(err);
  return s ? s->errnum : 0;
}

std::optional<FsError> FsErrorOf(const Error& err) {
  const SystemError* s = As<SystemError>(err);
  if (!s) return std::nullopt;
  return s->kind;
}

}  // namespace vxo
