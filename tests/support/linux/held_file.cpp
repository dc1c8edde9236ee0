/*
 * Keeps a read-only descriptor open until Release; a failed open leaves -1, which Release skips,
 * as after releasing once.
 */
#include <fcntl.h>
#include <unistd.h>

#include "support/held_file.h"

namespace vxo::testing {

const bool HeldFile::kBlocksReplacing = false;

HeldFile::HeldFile(const std::string& path) : handle_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

void HeldFile::Release() {
  if (handle_ != -1) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

}  // namespace vxo::testing
