// Internal to vxostrel-publish: counts in its summary lines ("1 entry", "2 entries").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vxo::publish {

inline std::string Count(int64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace vxo::publish
