// The windowed launcher of this build: the application controller.
#include "app/app.h"
#include "main/windowed.h"

namespace vxo::launcher {

Result<void> RunWindowed(const config::Config& cfg, std::vector<std::string> args) {
  return app::Run(cfg, std::move(args));
}

}  // namespace vxo::launcher
