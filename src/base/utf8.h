// UTF-8 decoding and encoding, strict as the quoting and text code need it: overlong
// forms, surrogates and code points above U+10FFFF are invalid.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vxo::utf8 {

inline constexpr char32_t kInvalid = 0xFFFFFFFF;

struct Decoded {
  char32_t rune;  // kInvalid for a byte that does not start a valid sequence
  size_t size;    // bytes consumed; 1 for an invalid byte; 0 only for empty input
};

// Decodes the first character of `s`.
Decoded Decode(std::string_view s);

// Appends `r` in UTF-8; surrogates and values above U+10FFFF become U+FFFD.
void Append(std::string& out, char32_t r);

// Characters, counting each invalid byte as one.
size_t RuneCount(std::string_view s);

// Whether the character is printable: not a control character, not a format or
// separator character and not a space other than U+0020.
bool IsPrint(char32_t r);

// UTF-16, as the wide calls of Windows take and give texts. A byte that is not UTF-8
// becomes U+FFFD; so does an unpaired surrogate on the way back.
std::u16string ToUTF16(std::string_view s);
std::string FromUTF16(std::u16string_view s);

}  // namespace vxo::utf8
