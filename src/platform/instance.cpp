// The lock's name rule; portable.
#include <openssl/evp.h>

#include "base/utf8.h"
#include "platform/instance.h"
#include "platform/unicode_case.h"

namespace vxo::platform {

std::string ToLowerUnicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    auto [r, size] = utf8::Decode(text.substr(i));
    if (r == utf8::kInvalid) {
      out += text[i];  // keep bytes that are not UTF-8 as they are
      i += 1;
      continue;
    }
    i += size;
    utf8::Append(out, LowerCodePoint(r));
  }
  return out;
}

std::string mutexNameFor(std::string_view path) {
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  std::string lower = ToLowerUnicode(path);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(lower.data(), lower.size(), digest, &len, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = "Local\\VXOstrelLauncher-";
  for (int i = 0; i < 8; ++i) {
    name += kHex[digest[i] >> 4];
    name += kHex[digest[i] & 15];
  }
  return name;
}

}  // namespace vxo::platform
