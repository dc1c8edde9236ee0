// A Windows build made without the modules the windowed launcher needs (the game, Quick
// Login's store and the self-update): the windowed start says so and how to run the
// launcher instead. src/main/CMakeLists.txt picks this file only then.
#include "main/windowed.h"

namespace vxo::launcher {

Result<void> RunWindowed(const config::Config&, std::vector<std::string>) {
  return Fail(Error("the windowed launcher is not part of this Windows build yet; run it with --Headless"));
}

}  // namespace vxo::launcher
