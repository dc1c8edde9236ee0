#include "base/utf8.h"

namespace vxo::utf8 {

Decoded Decode(std::string_view s) {
  if (s.empty()) return {kInvalid, 0};
  // Where char is signed, a byte such as 0xC3 would be negative and pass the ASCII test below,
  // hence the cast.
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  if (c < 0x80) return {c, 1};
  size_t n;
  char32_t r;
  char32_t min;
  // min is the smallest code point that needs n bytes, which exposes overlong forms: C0 80 yields
  // 0, below 0x80. For C3 A9, r starts as 3 and becomes (3 << 6) | 0x29 = 0xE9, which is accepted.
  if ((c & 0xE0) == 0xC0) { n = 2; r = c & 0x1F; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { n = 3; r = c & 0x0F; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { n = 4; r = c & 0x07; min = 0x10000; }
  else return {kInvalid, 1};
  if (s.size() < n) return {kInvalid, 1};
  for (size_t i = 1; i < n; ++i) {
    // Only the lead byte is consumed on failure, so an ordinary character after a broken sequence
    // is decoded in its own right.
    if ((b(i) & 0xC0) != 0x80) return {kInvalid, 1};
    r = (r << 6) | (b(i) & 0x3F);
  }
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return {kInvalid, 1};
  return {r, n};
}

void Append(std::string& out, char32_t r) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = 0xFFFD;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

size_t RuneCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) i += Decode(s.substr(i)).size;
  return n;
}

bool IsPrint(char32_t r) {
  if (r < 0x20 || (r >= 0x7F && r <= 0xA0)) return false;  // C0, DEL, C1, no-break space
  switch (r) {
    case 0xAD:              // soft hyphen
    case 0x61C:             // Arabic letter mark
    case 0x1680:            // Ogham space mark
    case 0x180E:            // Mongolian vowel separator
    case 0x3000:            // ideographic space
    case 0xFEFF:            // byte order mark
      return false;
    default: break;
  }
  if (r >= 0x2000 && r <= 0x200F) return false;  // spaces, zero-width and direction marks
  if (r >= 0x2028 && r <= 0x202F) return false;  // line/paragraph separators, embeddings
  if (r >= 0x205F && r <= 0x206F) return false;  // math space, invisible operators
  if (r >= 0xFFF9 && r <= 0xFFFB) return false;  // interlinear annotation
  // The mask drops the lowest bit and the plane number, so 0x1FFFF gives 0xFFFE just as 0xFFFE
  // does.
  if ((r & 0xFFFE) == 0xFFFE) return false;      // noncharacters U+xxFFFE, U+xxFFFF
  if (r >= 0xE0000 && r <= 0xE007F) return false;  // tags
  return r <= 0x10FFFF;
}

std::u16string ToUTF16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto [r, size] = Decode(s.substr(i));
    i += size;
    if (r == kInvalid) r = 0xFFFD;
    if (r < 0x10000) {
      out += static_cast<char16_t>(r);
    } else {
      r -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (r >> 10));
      out += static_cast<char16_t>(0xDC00 + (r & 0x3FF));
    }
  }
  return out;
}

std::string FromUTF16(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t r = s[i];
    if (r >= 0xD800 && r <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      r = 0x10000 + ((r - 0xD800) << 10) + (s[++i] - 0xDC00);
    }
    Append(out, r);  // an unpaired surrogate becomes U+FFFD
  }
  return out;
}

}  // namespace vxo::utf8
