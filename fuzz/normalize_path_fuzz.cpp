// Fuzz target for published paths: an accepted path is clean, relative, stays inside
// the client folder, and normalising it again changes nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "manifest/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto p = vxo::manifest::NormalizePath(in);
  if (!p) return 0;
  const std::string& s = *p;
  if (s.empty() || s[0] == '/' || s == "." || s == ".." || s.starts_with("../")) __builtin_trap();
  if (s.find('\\') != std::string::npos || s.find("//") != std::string::npos) __builtin_trap();
  if (s.find("/../") != std::string::npos || s.ends_with("/..") || s.find("/./") != std::string::npos) __builtin_trap();
  if (s.size() >= 2 && s[1] == ':') __builtin_trap();
  auto again = vxo::manifest::NormalizePath(s);
  if (!again || *again != s) __builtin_trap();
  return 0;
}
