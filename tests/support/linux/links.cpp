/*
 * Makes both kinds of link with one symlink call, which needs no folder flag; `why` is written
 * only on failure, from errno.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/links.h"

namespace vxo::testing {

bool MakeSymlink(const std::string& target, const std::string& at, bool, std::string& why) {
  if (::symlink(target.c_str(), at.c_str()) == 0) return true;
  why = std::string("symlink: ") + std::strerror(errno);
  return false;
}

bool MakeFolderLink(const std::string& target, const std::string& at, std::string& why) {
  return MakeSymlink(target, at, true, why);
}

}  // namespace vxo::testing
