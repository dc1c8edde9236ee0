// Free space through the platform's query, with the package's wording; both systems.
#include "base/fmt.h"
#include "platform/files.h"
#include "sysinfo/sysinfo.h"

namespace vxo::sysinfo {

Result<uint64_t> FreeSpace(const std::string& path) {
  auto free = platform::FreeSpace(path);
  if (!free) return Fail(Errorf("sysinfo: checking free space on %s: %w", path, free.error()));
  return free;
}

}  // namespace vxo::sysinfo
