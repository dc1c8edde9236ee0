/*
 * Reads JSON text strictly through one cursor that only moves forward, one token at a time, and
 * steps over whole values nobody needs. A caller looks at the kind of the next value with Peek and
 * then calls the matching reader, since the string and number readers expect the cursor to stand
 * on the first byte of their token already. Failure comes back as a plain false with no message,
 * and the cursor may then rest in the middle of a token, so scanning cannot resume from there.
 * Skip drives the same token readers, so an ignored value is checked by the same token rules as
 * one that is read.
 */
#include "manifest/json_scanner.h"

#include <charconv>
#include <cstring>

namespace vxo::manifest {
namespace {

// The length of the well-formed UTF-8 sequence at `p` (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0.
size_t utf8Length(const char* p, const char* end) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(p[i]); };
  // Bounds are checked here for each following byte, but the lead byte is read unchecked, so
  // callers must ensure p < end. The narrower ranges passed for a second byte shut out bad forms:
  // E0 80 AF would be an overlong '/', ED A0 80 the surrogate U+D800, and F4 90 80 80 a value
  // above U+10FFFF.
  auto cont = [&](size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return p + i < end && at(i) >= lo && at(i) <= hi;
  };
  const unsigned c = at(0);
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the eight bytes at `p` are all printable ASCII other than '"' and '\\'.
bool plainASCII8(const char* p) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  // The subtraction sets a byte's high bit when that byte was zero. A borrow can falsely mark the
  // byte above, but only if a lower byte truly matched, so the yes-or-no answer for the whole word
  // stays exact. The same holds for the control test below. Byte order does not matter, and 0x7F
  // passes, as it does in the bytewise loops of String.
  auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const uint64_t quote = hasZero(w ^ (kOnes * '"'));
  const uint64_t backslash = hasZero(w ^ (kOnes * '\\'));
  const uint64_t control = (w - kOnes * 0x20) & ~w & kHigh;  // a byte below 0x20
  return ((quote | backslash | control) | (w & kHigh)) == 0;
}

// Expects a code point that is no surrogate and at most U+10FFFF, which escape ensures. For
// example U+00E9 gives C3 A9: 0xC0 | 3, then 0x80 | 0x29.
void appendUTF8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | cp >> 6));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | cp >> 18));
    out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

const char* kindName(JsonKind kind) {
  switch (kind) {
    case JsonKind::Null: return "null";
    case JsonKind::Object: return "object";
    case JsonKind::Array: return "array";
    case JsonKind::String: return "string";
    case JsonKind::Bool: return "bool";
    case JsonKind::Number: return "number";
    case JsonKind::Invalid: break;
  }
  return "value";
}

// No JSON value can begin with 0xEF, so a cut-off byte order mark fails at once. Empty input
// passes here and shows up as Invalid in Peek.
bool JsonScanner::Start() {
  if (p_ < end_ && static_cast<unsigned char>(*p_) == 0xEF) {
    if (end_ - p_ < 3 || static_cast<unsigned char>(p_[1]) != 0xBB || static_cast<unsigned char>(p_[2]) != 0xBF) {
      return false;
    }
    p_ += 3;
  }
  return true;
}

// Judges by the first byte alone and consumes nothing but blanks, so the kind is a promise still
// to be checked: "tru" is Bool here and fails only in literal, a lone '-' only in Number.
JsonKind JsonScanner::Peek() {
  skipBlank();
  if (p_ >= end_) return JsonKind::Invalid;
  switch (*p_) {
    case '{': return JsonKind::Object;
    case '[': return JsonKind::Array;
    case '"': return JsonKind::String;
    case 't':
    case 'f': return JsonKind::Bool;
    case 'n': return JsonKind::Null;
    default: return *p_ == '-' || isDigit(*p_) ? JsonKind::Number : JsonKind::Invalid;
  }
}

// On success `out` views either the document itself or `scratch`. It therefore holds only while
// the document bytes stay unchanged and `scratch` is not reused for another string.
bool JsonScanner::String(std::string_view& out, std::string& scratch) {
  ++p_;  // the opening quote
  const char* start = p_;
  // Most strings hold no escape: they are checked in place and viewed where they are.
  while (p_ < end_) {
    // Eight plain bytes at a time (no quote, backslash, control or non-ASCII byte): the
    // digests, paths and addresses that make up most of a list.
    while (end_ - p_ >= 8 && plainASCII8(p_)) p_ += 8;
    if (p_ >= end_) break;
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      out = std::string_view(start, static_cast<size_t>(p_ - start));
      ++p_;
      return true;
    }
    if (c == '\\') break;
    if (c < 0x20) return false;
    if (c < 0x80) {
      ++p_;
      continue;
    }
    const size_t n = utf8Length(p_, end_);
    if (n == 0) return false;
    p_ += n;
  }
  if (p_ >= end_) return false;
  // Reached only at the first backslash. The checked text before it is copied, and the rest is
  // decoded behind it, since the decoded string no longer matches the raw bytes.
  scratch.assign(start, p_);
  while (p_ < end_) {
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      out = scratch;
      return true;
    }
    if (c == '\\') {
      if (!escape(scratch)) return false;
      continue;
    }
    if (c < 0x20) return false;
    if (c < 0x80) {
      scratch.push_back(static_cast<char>(c));
      ++p_;
      continue;
    }
    const size_t n = utf8Length(p_, end_);
    if (n == 0) return false;
    scratch.append(p_, n);
    p_ += n;
  }
  return false;
}

bool JsonScanner::escape(std::string& out) {
  ++p_;  // the backslash
  if (p_ >= end_) return false;
  const char c = *p_++;
  switch (c) {
    case '"':
    case '\\':
    case '/': out.push_back(c); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u': break;
    default: return false;
  }
  // Moves the cursor only once all four digits are good. Bytes are read directly, so the length
  // test must come first.
  auto four = [&](uint32_t& cp) {
    if (end_ - p_ < 4) return false;
    cp = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = hexDigit(p_[i]);
      if (d < 0) return false;
      cp = cp << 4 | static_cast<uint32_t>(d);
    }
    p_ += 4;
    return true;
  };
  uint32_t cp = 0;
  if (!four(cp)) return false;
  if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    // A high surrogate takes the low one that must follow it.
    uint32_t low = 0;
    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
    p_ += 2;
    if (!four(low) || low < 0xDC00 || low > 0xDFFF) return false;
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  appendUTF8(out, cp);
  return true;
}

bool JsonScanner::Number(std::string_view& text, bool& integer) {
  const char* start = p_;
  integer = true;
  if (p_ < end_ && *p_ == '-') ++p_;
  if (p_ >= end_) return false;
  // A leading zero ends the integer part, so "01" yields "0" and leaves the '1' for whoever reads
  // next; Skip refuses it there, as it is neither a comma nor a closing bracket.
  if (*p_ == '0') {
    ++p_;
  } else if (isDigit(*p_)) {
    while (p_ < end_ && isDigit(*p_)) ++p_;
  } else {
    return false;
  }
  if (p_ < end_ && *p_ == '.') {
    // `integer` follows the spelling, not the value: 1.0 and 1e2 both count as non-integers.
    integer = false;
    ++p_;
    if (p_ >= end_ || !isDigit(*p_)) return false;
    while (p_ < end_ && isDigit(*p_)) ++p_;
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    integer = false;
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ >= end_ || !isDigit(*p_)) return false;
    while (p_ < end_ && isDigit(*p_)) ++p_;
  }
  text = std::string_view(start, static_cast<size_t>(p_ - start));
  return true;
}

// The return value tells whether the number is well formed, `fits` whether it is an integer within
// int64_t. So 1.0 and 9223372036854775808 return true with `fits` false and leave `out` untouched,
// which lets a caller tell a wrong type from malformed text.
bool JsonScanner::Int64(int64_t& out, bool& fits) {
  std::string_view text;
  bool integer = false;
  if (!Number(text, integer)) return false;
  fits = false;
  if (!integer) return true;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return true;
  out = v;
  fits = true;
  return true;
}

// Does not look at what follows the word: "nullx" matches and leaves the 'x' to the next read. On
// a mismatch the cursor stays put.
bool JsonScanner::literal(std::string_view word) {
  if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
  p_ += word.size();
  return true;
}

bool JsonScanner::Null() {
  skipBlank();
  return literal("null");
}

bool JsonScanner::scalar() {
  std::string_view ignored;
  bool integer = false;
  switch (Peek()) {
    case JsonKind::String: return String(ignored, skipScratch_);
    case JsonKind::Bool: return *p_ == 't' ? literal("true") : literal("false");
    case JsonKind::Null: return literal("null");
    case JsonKind::Number: return Number(ignored, integer);
    default: return false;
  }
}

// Passes over one complete value and stops right behind it, without looking at what comes after.
// `open_` holds one flag per container still open, true for an object, which decides both the
// closing bracket expected and whether a key must follow a comma.
bool JsonScanner::Skip() {
  // Without recursion: a document nested a million deep is checked like any other.
  open_.clear();
  // Consumes a key and its colon, leaving the cursor before the member's value. It insists on a
  // quote, so {"a": 1,} fails here; [1,] fails instead when Peek finds ']' where a value should
  // start.
  auto memberKey = [&] {
    skipBlank();
    std::string_view key;
    if (p_ >= end_ || *p_ != '"' || !String(key, skipScratch_)) return false;
    skipBlank();
    if (p_ >= end_ || *p_ != ':') return false;
    ++p_;
    return true;
  };
  for (;;) {
    const JsonKind kind = Peek();
    if (kind == JsonKind::Object || kind == JsonKind::Array) {
      const bool object = kind == JsonKind::Object;
      ++p_;
      skipBlank();
      // An empty container is already a finished value and is not pushed; control falls to the
      // loop below as after a scalar.
      if (p_ < end_ && *p_ == (object ? '}' : ']')) {
        ++p_;
      } else {
        open_.push_back(object);
        if (object && !memberKey()) return false;
        continue;
      }
    } else if (!scalar()) {
      return false;
    }
    // After a value: the next member or element, or the end of containers.
    for (;;) {
      if (open_.empty()) return true;
      skipBlank();
      if (p_ >= end_) return false;
      const bool object = open_.back();
      if (*p_ == ',') {
        ++p_;
        if (object && !memberKey()) return false;
        // Leaves only the inner loop, so the outer one reads the value after the comma. Closing a
        // container stays in the inner loop, because the container is itself a value that just
        // ended: in [[1]] both brackets are popped in turn before the empty stack ends the call.
        break;
      }
      if (*p_ != (object ? '}' : ']')) return false;
      ++p_;
      open_.pop_back();
    }
  }
}

}  // namespace vxo::manifest
