#include <windows.h>

#include "base/ascii.h"
#include "platform/unicode_case.h"

namespace vxo::platform {

char32_t LowerCodePoint(char32_t r) {
  // The system's invariant mapping: the same whatever the user's locale is.
  wchar_t in[2], out[4];
  int n = 0;
  if (r < 0x10000) {
    if (r >= 0xD800 && r < 0xE000) return r;  // half of a pair is no character
    in[n++] = static_cast<wchar_t>(r);
  } else if (r <= 0x10FFFF) {
    in[n++] = static_cast<wchar_t>(0xD800 + ((r - 0x10000) >> 10));
    in[n++] = static_cast<wchar_t>(0xDC00 + ((r - 0x10000) & 0x3FF));
  } else {
    return r;
  }
  const int got = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in, n, out, 4, nullptr, nullptr, 0);
  if (got == 1 && !(out[0] >= 0xD800 && out[0] < 0xE000)) return out[0];
  if (got == 2 && out[0] >= 0xD800 && out[0] < 0xDC00 && out[1] >= 0xDC00 && out[1] < 0xE000) {
    return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) + (static_cast<char32_t>(out[1]) - 0xDC00);
  }
  return r < 0x80 ? static_cast<char32_t>(ascii::Lower(static_cast<char>(r))) : r;
}

}  // namespace vxo::platform
