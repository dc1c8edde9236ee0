// guard's OnceSet::First, built with the state only while guard itself does not build for
// Windows (src/state/CMakeLists.txt drops this file as soon as the vxo_guard target
// exists); the same three lines as guard.cpp's.
#include "guard/guard.h"

namespace vxo::guard {

bool OnceSet::First(std::string_view key) {
  std::lock_guard lock(mu_);
  return seen_.emplace(key).second;
}

}  // namespace vxo::guard
