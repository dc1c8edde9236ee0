// Deleting the build that a self-update replaced. The process that replaced it may still
// be ending (Windows keeps a running program's file from being deleted), so the
// deletion is tried again for a while.
#include <chrono>
#include <thread>

#include "platform/files.h"
#include "selfupdate/selfupdate.h"

namespace vxo::selfupdate {

void CleanupOld(const std::string& path) {
  if (path.empty()) return;
  for (int attempt = 0; attempt < 10; ++attempt) {
    auto removed = platform::Remove(path);
    if (removed || IsFsError(removed.error(), FsError::NotFound)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

}  // namespace vxo::selfupdate
