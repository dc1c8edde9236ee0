// Fuzz target for opening a Quick Login file and decoding its list. The input is used
// twice: as a file under a fixed key, and as the plain list text of a sealed file.
#include <cstdint>
#include <string>
#include <string_view>

#include "quicklogin/sealed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vxo::quicklogin;
  const std::string key(kKeySize, '\x5a');
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto plain = unseal(key, input)) (void)decodeList(*plain);

  auto list = decodeList(input);
  if (list) {
    for (const auto& slot : *list) {
      if (slot && !Valid(slot->Icon)) __builtin_trap();  // only valid icons are accepted
    }
    // A decoded list survives sealing, opening and decoding unchanged.
    auto sealed = seal(key, encodeList(*list));
    if (!sealed) __builtin_trap();
    auto opened = unseal(key, *sealed);
    if (!opened) __builtin_trap();
    auto again = decodeList(*opened);
    if (!again || *again != *list) __builtin_trap();
  }
  return 0;
}
