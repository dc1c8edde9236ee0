// Fuzz target for the command-line grammar; the input is split into arguments at NUL.
#include <cstdint>
#include <string>
#include <vector>

#include "config/properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  args.push_back(current);
  auto props = vxo::config::ParseArgs(args);
  if (props) {
    for (const auto& arg : args) {
      if (arg.size() < 3 || !arg.starts_with("--")) __builtin_trap();  // must have been refused
    }
  }
  return 0;
}
