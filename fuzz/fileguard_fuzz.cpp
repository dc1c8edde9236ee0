// Fuzz target for the guard list and its path patterns. The whole input is read as a
// list document; split at the first newline it is also a pattern and a path.
#include <cstdint>
#include <set>
#include <string_view>

#include "game/fileguard.h"
#include "game/pattern.h"
#include "manifest/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);

  // An accepted list holds at least one pattern, each non-empty, in normal form and once.
  if (auto list = vxo::game::ParseGuardList(input)) {
    if (list->SchemaVersion != 1 || list->Files.empty()) __builtin_trap();
    std::set<std::string_view> seen;
    for (const auto& e : list->Files) {
      auto normal = vxo::manifest::NormalizePath(e.Pattern);
      if (!normal || *normal != e.Pattern || !seen.insert(e.Pattern).second) __builtin_trap();
    }
  }

  size_t newline = input.find('\n');
  std::string_view pattern = input.substr(0, newline);
  std::string_view path = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  bool matched = vxo::game::matchPattern(pattern, path);
  // "**" covers every path; a pattern without special characters covers itself only.
  if (!vxo::game::matchPattern("**", path)) __builtin_trap();
  if (pattern.find_first_of("*?[\\") == std::string_view::npos && matched != (pattern == path)) __builtin_trap();
  (void)vxo::game::globMatch(pattern, path);
  return 0;
}
