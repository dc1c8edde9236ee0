// Fuzz target for the file list document: every path it accepts stays inside the
// client folder.
#include <cstdint>
#include <string_view>

#include "manifest/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto list = vxo::manifest::ParseFileList(std::string_view(reinterpret_cast<const char*>(data), size));
  if (list) {
    for (const auto& f : list->Files) {
      if (f.Path.empty() || f.Path[0] == '/' || f.Path.starts_with("../") || f.Path == "..") __builtin_trap();
      if (f.Hashes.SHA512Count() == 0 || f.Sources.empty()) __builtin_trap();
    }
    (void)list->ByPath();
  }
  return 0;
}
