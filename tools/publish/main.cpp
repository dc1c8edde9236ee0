// vxostrel-publish: the operators' tool that builds and signs the manifest and the
// file lists the launcher downloads. Exit codes: 0 done, 1 failed, 2 usage error.
#include <cstdio>
#include <exception>
#include <string>
#include <variant>
#include <vector>

#include "args.h"
#include "commands.h"

int main(int argc, char** argv) {
  using namespace vxo::publish;
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.empty()) {
      // Nothing asked for is a usage error, shown with the whole usage.
      std::fwrite(Usage().data(), 1, Usage().size(), stderr);
      return 2;
    }
    auto command = ParseArgs(args);
    if (!command) {
      std::fprintf(stderr, "vxostrel-publish: %s\nRun \"vxostrel-publish --help\" for usage.\n",
                   command.error().Message().c_str());
      return 2;
    }
    auto report = std::visit([](const auto& c) { return Execute(c); }, *command);
    if (!report) {
      std::fprintf(stderr, "vxostrel-publish: %s\n", report.error().Message().c_str());
      return 1;
    }
    std::fputs(report->c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vxostrel-publish: internal error: %s\n", e.what());
    return 1;
  }
}
