// Fuzz target for the manifest document.
#include <cstdint>
#include <string_view>

#include "manifest/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto m = vxo::manifest::ParseManifest(std::string_view(reinterpret_cast<const char*>(data), size));
  if (m) {
    if (m->Entries.empty()) __builtin_trap();  // a valid manifest has entries
    for (const auto& e : m->Entries) {
      if (const auto* t = e.Target(true); t && !vxo::manifest::ValidateHTTPS(t->URL)) __builtin_trap();
    }
  }
  return 0;
}
