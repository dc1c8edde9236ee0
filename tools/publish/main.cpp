// vxostrel-publish: the operators' tool that builds and signs the manifest and the
// file lists the launcher downloads. Exit codes: 0 done, 1 failed, 2 usage error.
#include <exception>
#include <string>
#include <variant>
#include <vector>

#include "args.h"
#include "client_fs.h"
#include "commands.h"
#include "platform/files.h"

namespace {

// Written as they are (no line ends translated on Windows): scripts read the first line.
bool out(std::string_view text) { return bool(vxo::platform::WriteAll(vxo::platform::StandardOutput(), text)); }
void err(std::string_view text) { (void)vxo::platform::WriteAll(vxo::platform::StandardError(), text); }

}  // namespace

int main(int argc, char** argv) {
  using namespace vxo::publish;
  const std::vector<std::string> args = ProgramArguments(argc, argv);
  try {
    if (args.empty()) {
      // Nothing asked for is a usage error, shown with the whole usage.
      err(Usage());
      return 2;
    }
    auto command = ParseArgs(args);
    if (!command) {
      err("vxostrel-publish: " + command.error().Message() + "\nRun \"vxostrel-publish --help\" for usage.\n");
      return 2;
    }
    auto report = std::visit([](const auto& c) { return Execute(c); }, *command);
    if (!report) {
      err("vxostrel-publish: " + report.error().Message() + "\n");
      return 1;
    }
    return out(*report) ? 0 : 1;
  } catch (const std::exception& e) {
    err(std::string("vxostrel-publish: internal error: ") + e.what() + "\n");
    return 1;
  }
}
