#include "platform/unicode_case.h"

#include <windows.h>

#include "base/ascii.h"

namespace vxo::platform {

// The invariant locale's simple mapping, one UTF-16 unit or surrogate pair at a time.
char32_t LowerCodePoint(char32_t r) {
  if (r >= 0xD800 && r <= 0xDFFF) return r;
  wchar_t in[2], out[2];
  int n = 1;
  if (r < 0x10000) {
    in[0] = static_cast<wchar_t>(r);
  } else if (r <= 0x10FFFF) {
    in[0] = static_cast<wchar_t>(0xD800 + ((r - 0x10000) >> 10));
    in[1] = static_cast<wchar_t>(0xDC00 + ((r - 0x10000) & 0x3FF));
    n = 2;
  } else {
    return r;
  }
  const int got = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in, n, out, 2, nullptr, nullptr, 0);
  if (got == 1 && n == 1) return static_cast<char32_t>(out[0]);
  if (got == 2 && n == 2 && out[0] >= 0xD800 && out[0] < 0xDC00 && out[1] >= 0xDC00 && out[1] <= 0xDFFF) {
    return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) + (static_cast<char32_t>(out[1]) - 0xDC00);
  }
  return r < 0x80 ? static_cast<char32_t>(ascii::Lower(static_cast<char>(r))) : r;
}

}  // namespace vxo::platform
