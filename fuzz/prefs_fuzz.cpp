// Fuzz target for the earlier launcher's preferences file and the name lookup on it.
#include <cstdint>
#include <string_view>

#include "state/linux/prefs_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto prefs = vxo::state::ParsePrefs(std::string_view(reinterpret_cast<const char*>(data), size));
  if (prefs) {
    for (std::string_view name : {"Language", "LAST_USER"}) {
      // A value found is one of the file's values, taken as stored.
      std::string v = vxo::state::decodePrefsValue(*prefs, name);
      bool stored = v.empty();
      for (const auto& [key, value] : *prefs) stored = stored || value == v;
      if (!stored) __builtin_trap();
    }
  }
  return 0;
}
