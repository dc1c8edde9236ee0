// Fuzz target for the properties file format.
#include <cstdint>
#include <string_view>

#include "config/properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto props = vxo::config::ParseProperties(std::string_view(reinterpret_cast<const char*>(data), size));
  if (props) {
    for (const auto& [key, value] : *props) {
      if (key.empty()) __builtin_trap();  // empty keys are dropped
    }
  }
  return 0;
}
