// Stands in for an installed build in the self-update tests.
//   selfupdate_stand_in [--Hold=PATH] [ARGS...]
// Records its working folder, then each of its arguments, a line each, in "<its own
// path>.args" (through a temporary file, so that the record appears whole); with
// --Hold=PATH first, it then runs until something is at PATH, its file in use as a
// running program's is.
#include <chrono>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  using namespace vxo;
  const std::vector<std::string> args = platform::Arguments(argc, argv);
  auto exe = platform::ExecutablePath();
  auto cwd = platform::WorkingDir();
  if (!exe || !cwd) return 2;
  std::string record = *cwd + "\n";
  for (const std::string& a : args) record += a + "\n";
  if (!platform::WriteFile(*exe + ".args.tmp", record) || !platform::Rename(*exe + ".args.tmp", *exe + ".args")) {
    return 3;
  }
  if (!args.empty() && args[0].starts_with("--Hold=")) {
    const std::string hold = args[0].substr(7);
    while (!platform::Exists(hold)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}
