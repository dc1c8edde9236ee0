#include "platform/unicode_case.h"

#include <clocale>
#include <cwctype>

#include "base/ascii.h"

namespace vxo::platform {

char32_t LowerCodePoint(char32_t r) {
  // The C.UTF-8 locale carries the Unicode tables whatever the user's locale is.
  static locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (utf8) return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(r), utf8));
  return r < 0x80 ? static_cast<char32_t>(ascii::Lower(static_cast<char>(r))) : r;
}

}  // namespace vxo::platform
