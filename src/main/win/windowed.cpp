// The Windows build has the console mode only, for now: a windowed start says so and
// how to run the launcher instead.
#include "main/windowed.h"

namespace vxo::launcher {

Result<void> RunWindowed(const config::Config&, std::vector<std::string>) {
  return Fail(Error("the windowed launcher is not part of this Windows build yet; run it with --Headless"));
}

}  // namespace vxo::launcher
