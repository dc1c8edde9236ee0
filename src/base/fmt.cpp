/*
 * Formats text from a format string and a span of FmtArg values. Printer walks the format once,
 * reads flags, indexes, width and precision into a Spec, and hands each argument to formatArg,
 * which picks a formatter by the argument's kind; that formatter builds a body and pads it. A
 * wrong verb, a bad index or a missing argument does not stop the run but leaves a "%!" mark in
 * the output. VErrorf also links the wrapped error as the cause, and the helpers at the end offer
 * the same quoting, float and duration code without a format.
 */
#include "base/fmt.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "base/ascii.h"
#include "base/utf8.h"

namespace vxo {
namespace {

// The state of one verb: flags, width and precision.
struct Spec {
  // minus and zero are never both set: run clears zero on '-' and ignores a '0' that follows one.
  bool minus = false, plus = false, sharp = false, space = false, zero = false;
  // Unset differs from 0: %.0s cuts a text to nothing, %s leaves it whole.
  std::optional<int> width, prec;
};

void appendRune(std::string& out, char32_t r) { utf8::Append(out, r); }

// Pads `body` (already formatted) to the width; zero padding goes after a sign.
void pad(std::string& out, std::string body, const Spec& s, bool numeric) {
  // The width counts characters, not bytes: "é" in width 3 gets two fill characters although it
  // takes two bytes. A longer body is never cut.
  size_t runes = utf8::RuneCount(body);
  if (!s.width || static_cast<size_t>(*s.width) <= runes) {
    out += body;
    return;
  }
  size_t fill = *s.width - runes;
  if (s.minus) {
    out += body;
    out.append(fill, ' ');
  } else if (s.zero && !(numeric && s.prec)) {
    // -42 in width 6 has a fill of 3 and becomes "-00042": sign, zeros, digits. Text has no sign
    // to keep in front, so its zeros come first.
    size_t signLen = (numeric && !body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
    out.append(body, 0, signLen);
    out.append(fill, '0');
    out.append(body, signLen);
  } else {
    out.append(fill, ' ');
    out += body;
  }
}

std::string quoteWith(std::string_view text, char quote, bool asciiOnly) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += quote;
  size_t i = 0;
  while (i < text.size()) {
    auto [r, size] = utf8::Decode(text.substr(i));
    if (r == utf8::kInvalid) {
      // A byte that does not decode is shown as \xNN. Only this one byte is skipped, so a valid
      // character right after it is still read.
      unsigned char b = static_cast<unsigned char>(text[i]);
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
      i += 1;
      continue;
    }
    i += size;
    // Only the quote in use is escaped, so a ' inside double quotes stays as it is.
    if (r == static_cast<char32_t>(quote) || r == U'\\') {
      out += '\\';
      out += static_cast<char>(r);
      continue;
    }
    if (utf8::IsPrint(r) && (!asciiOnly || r < 0x80)) {
      appendRune(out, r);
      continue;
    }
    // Each continue goes on with the outer loop, so a character with a short escape never reaches
    // the numeric forms below.
    switch (r) {
      case U'\a': out += "\\a"; continue;
      case U'\b': out += "\\b"; continue;
      case U'\f': out += "\\f"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\v': out += "\\v"; continue;
      default: break;
    }
    char buf[16];
    if (r < U' ' || r == 0x7f) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(r));
    } else if (r < 0x10000) {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(r));
    } else {
      std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(r));
    }
    out += buf;
  }
  out += quote;
  return out;
}

// Integer in the given base, with precision (minimum digits) and sign flags.
std::string formatInteger(bool negative, uint64_t magnitude, int base, bool upper, const Spec& s) {
  // Base 2 needs up to 64 digits. to_chars writes no terminator, so the end comes from res.ptr.
  char digits[72];
  auto res = std::to_chars(digits, digits + sizeof digits, magnitude, base);
  std::string body(digits, res.ptr);
  if (upper) body = ascii::ToUpper(body);
  // Precision is the least number of digits: 42 with precision 5 gives 00042. Precision 0 with the
  // value 0 leaves no digits at all.
  if (s.prec) {
    if (*s.prec == 0 && magnitude == 0) body.clear();
    if (body.size() < static_cast<size_t>(*s.prec)) body.insert(0, *s.prec - body.size(), '0');
  }
  // The prefix is built apart and put in front once.
  std::string prefix = negative ? "-" : s.plus ? "+" : s.space ? " " : "";
  // Octal gets its 0 only when the digits do not start with one: 8 gives 010, and with precision 3
  // it is 010 already and stays so.
  if (s.sharp) {
    if (base == 16) prefix += upper ? "0X" : "0x";
    if (base == 8 && (body.empty() || body[0] != '0')) prefix += "0";
    if (base == 2) prefix += "0b";
  }
  return prefix + body;
}

// Shortest digits of v (which is finite and positive) and its decimal exponent.
void shortestDigits(double v, std::string& digits, int& exp) {
  // 1234.5 is printed as 1.2345e+03, giving the digits 12345 and the exponent 3. A minus sign
  // would land among the digits, so the caller passes the absolute value; digits are appended, so
  // the string must start empty.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, res.ptr - buf);
  size_t e = sci.find('e');
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  exp = std::atoi(std::string(sci.substr(e + 1)).c_str());
}

// Places the decimal point by hand in the shortest digits that read back as v. An exponent below
// -4 or from 21 up gives the exponent form unless plain is set: 1e21 is "1e+21", or a 1 with 21
// zeros when plain.
std::string shortestFloat(double v, bool plain = false) {
  // Negative zero compares equal to 0, so only signbit can tell it apart.
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  std::string digits;
  int exp = 0;
  shortestDigits(std::fabs(v), digits, exp);
  std::string out = std::signbit(v) ? "-" : "";
  if (!plain && (exp < -4 || exp >= 21)) {
    // Exponent form: d.ddde±XX with at least two exponent digits.
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
    out += buf;
  } else if (exp < 0) {
    // 0.00012 has the digits 12 and the exponent -4, so three zeros go between the point and the
    // digits.
    out += "0.";
    out.append(-exp - 1, '0');
    out += digits;
  } else if (static_cast<size_t>(exp) + 1 >= digits.size()) {
    // 1500 has the digits 15 and the exponent 3, so two zeros fill it up to the units.
    out += digits;
    out.append(exp + 1 - digits.size(), '0');
  } else {
    // 1234.5 has the exponent 3, so four digits stand before the point.
    out.append(digits, 0, exp + 1);
    out += '.';
    out.append(digits, exp + 1);
  }
  return out;
}

std::string formatFloatVerb(double v, char32_t verb, const Spec& s) {
  std::string body;
  if (std::isnan(v)) {
    body = "NaN";
  } else if (std::isinf(v)) {
    body = v < 0 ? "-Inf" : "+Inf";
  } else if ((verb == 'v' || verb == 'g' || verb == 'G') && !s.prec) {
    body = shortestFloat(v);
    if (verb == 'G') body = ascii::ToUpper(body);
  } else {
    // printf has no v, so with a precision it is printed as g: %.3v of 3.14159 gives 3.14.
    char fmt[8] = {'%', '.', '*', static_cast<char>(verb == 'v' ? 'g' : verb == 'F' ? 'f' : verb), 0};
    int prec = s.prec.value_or(6);
    // The first call only measures. The second is given n + 1 because snprintf ends with a zero
    // byte, which lands on the string's own terminator.
    int n = std::snprintf(nullptr, 0, fmt, prec, v);
    body.resize(n);
    std::snprintf(body.data(), n + 1, fmt, prec, v);
  }
  if (std::isinf(v) && v > 0) body = "Inf";  // "+Inf" only with the plus flag
  // A negative value brings its own sign and NaN takes none; the plus and space flags apply to the
  // rest.
  bool signed_ = !body.empty() && (body[0] == '-' || body[0] == '+');
  if (signed_ || std::isnan(v)) return body;
  std::string prefix = s.plus ? "+" : s.space ? " " : "";
  return prefix + body;
}

const char* typeName(const FmtArg& a) {
  switch (a.kind()) {
    case FmtArg::Kind::Int: return "int";
    case FmtArg::Kind::Uint: return "uint";
    case FmtArg::Kind::Float: return "float64";
    case FmtArg::Kind::Bool: return "bool";
    case FmtArg::Kind::String: return "string";
    case FmtArg::Kind::Error: return "error";
    case FmtArg::Kind::Duration: return "duration";
    case FmtArg::Kind::List: return "[]string";
  }
  return "?";
}

// The value as %v shows it without flags, also used inside "%!" marks. List elements are joined by
// single spaces and not quoted, so an element holding a space looks like two.
std::string plainValue(const FmtArg& a) {
  switch (a.kind()) {
    case FmtArg::Kind::Int: return std::to_string(a.Int());
    case FmtArg::Kind::Uint: return std::to_string(a.Uint());
    case FmtArg::Kind::Float: return shortestFloat(a.Float());
    case FmtArg::Kind::Bool: return a.Bool() ? "true" : "false";
    case FmtArg::Kind::String: return std::string(a.String());
    case FmtArg::Kind::Error: return a.ErrorValue().Message();
    case FmtArg::Kind::Duration: return FormatDuration(std::chrono::nanoseconds(a.Int()));
    case FmtArg::Kind::List: {
      std::string out = "[";
      for (size_t i = 0; i < a.List().size(); ++i) {
        if (i > 0) out += ' ';
        out += a.List()[i];
      }
      return out + "]";
    }
  }
  return {};
}

// Puts a mark in place of the value: the verb d on the string x gives %!d(string=x).
void badVerb(std::string& out, char32_t verb, const FmtArg& a) {
  out += "%!";
  appendRune(out, verb);
  out += '(';
  out += typeName(a);
  out += '=';
  out += plainValue(a);
  out += ')';
}

std::string truncateRunes(std::string_view text, const Spec& s) {
  if (!s.prec) return std::string(text);
  size_t i = 0;
  // Precision counts characters here: %.2s of "héllo" keeps "hé", which is three bytes.
  for (int n = 0; n < *s.prec && i < text.size(); ++n) i += utf8::Decode(text.substr(i)).size;
  return std::string(text.substr(0, i));
}

void formatText(std::string& out, std::string_view text, char32_t verb, const Spec& s, const FmtArg& a) {
  switch (verb) {
    case 'v':
    case 's':
    case 'w':
      pad(out, truncateRunes(text, s), s, false);
      return;
    case 'q':
      pad(out, quoteWith(text, '"', s.plus), s, false);
      return;
    case 'x':
    case 'X': {
      std::string hex;
      // Hex goes byte by byte, so "é" gives c3a9. The loop variable must be unsigned: a negative
      // char would widen to a negative int and no longer print as two digits.
      for (unsigned char c : text) {
        char buf[3];
        std::snprintf(buf, sizeof buf, verb == 'x' ? "%02x" : "%02X", c);
        hex += buf;
      }
      pad(out, hex, s, false);
      return;
    }
    default:
      badVerb(out, verb, a);
  }
}

// Sign and magnitude come apart so that one path serves the full signed and unsigned 64-bit
// ranges.
void formatInt(std::string& out, bool negative, uint64_t mag, char32_t verb, const Spec& s, const FmtArg& a) {
  switch (verb) {
    case 'v':
    case 'd':
    case 'w': pad(out, formatInteger(negative, mag, 10, false, s), s, true); return;
    case 'b': pad(out, formatInteger(negative, mag, 2, false, s), s, true); return;
    case 'o': pad(out, formatInteger(negative, mag, 8, false, s), s, true); return;
    case 'x': pad(out, formatInteger(negative, mag, 16, false, s), s, true); return;
    case 'X': pad(out, formatInteger(negative, mag, 16, true, s), s, true); return;
    case 'c': {
      std::string r;
      // The range is tested before the cast, which drops high bits: 0x100000041 would otherwise
      // come out as "A".
      appendRune(r, negative || mag > 0x10FFFF ? char32_t{0xFFFD} : static_cast<char32_t>(mag));
      pad(out, r, s, false);
      return;
    }
    case 'q': {
      std::string r;
      appendRune(r, negative || mag > 0x10FFFF ? char32_t{0xFFFD} : static_cast<char32_t>(mag));
      pad(out, quoteWith(r, '\'', s.plus), s, false);
      return;
    }
    default: badVerb(out, verb, a);
  }
}

void formatArg(std::string& out, const FmtArg& a, char32_t verb, const Spec& s) {
  switch (a.kind()) {
    case FmtArg::Kind::Int: {
      int64_t v = a.Int();
      // Negating in unsigned arithmetic also holds for the lowest int64_t, whose magnitude 2^63
      // fits no signed value.
      uint64_t mag = v < 0 ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      formatInt(out, v < 0, mag, verb, s, a);
      return;
    }
    case FmtArg::Kind::Uint: formatInt(out, false, a.Uint(), verb, s, a); return;
    case FmtArg::Kind::Float:
      switch (verb) {
        case 'v': case 'w': case 'e': case 'E': case 'f': case 'F': case 'g': case 'G':
          pad(out, formatFloatVerb(a.Float(), verb, s), s, true);
          return;
        default: badVerb(out, verb, a); return;
      }
    case FmtArg::Kind::Bool:
      if (verb == 'v' || verb == 't' || verb == 'w') {
        pad(out, a.Bool() ? "true" : "false", s, false);
      } else {
        badVerb(out, verb, a);
      }
      return;
    case FmtArg::Kind::String: formatText(out, a.String(), verb, s, a); return;
    case FmtArg::Kind::Error: formatText(out, a.ErrorValue().Message(), verb, s, a); return;
    // The list is joined first, so width, precision and quotes apply to the whole text, not to
    // each element.
    case FmtArg::Kind::List: formatText(out, plainValue(a), verb, s, a); return;
    case FmtArg::Kind::Duration:
      // Number verbs show the count of nanoseconds, others work on the text: 1.5 seconds is
      // 1500000000 under %d and "1.5s" under %v.
      if (verb == 'd' || verb == 'x' || verb == 'X' || verb == 'b' || verb == 'o') {
        int64_t v = a.Int();
        formatInt(out, v < 0, v < 0 ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), verb, s, a);
      } else {
        formatText(out, FormatDuration(std::chrono::nanoseconds(a.Int())), verb, s, a);
      }
      return;
  }
}

// Reads a decimal number at format[i...]; returns false when there is none.
bool parseNum(std::string_view f, size_t& i, int& num) {
  size_t start = i;
  long long n = 0;
  while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
    // Tested before each further digit, this keeps n at 10000009 or less, so the cast to int below
    // cannot overflow. On this exit i stays behind the digits already read and num is unchanged.
    if (n > 1000000) return false;  // absurd widths are not numbers
    n = n * 10 + (f[i] - '0');
    ++i;
  }
  num = static_cast<int>(n);
  return i > start;
}

// The state of one pass over one format. format and args are views, so the caller's text and
// arguments must outlive it. Nothing resets out, so each Printer serves a single run.
struct Printer {
  Printer(std::string_view f, std::span<const FmtArg> a) : format(f), args(a) {}

  std::string_view format;
  std::span<const FmtArg> args;
  std::string out;
  bool reordered = false;
  // Set anew for each verb, while reordered stays set for the rest of the format.
  bool goodArgNum = true;
  std::optional<size_t> wrapped;  // index of the argument of the first %w

  // "[n]" at format[i...]: sets argNum and returns whether an index was found.
  bool argNumber(size_t& argNum, size_t& i) {
    if (i >= format.size() || format[i] != '[') return false;
    reordered = true;
    size_t close = format.find(']', i + 1);
    // Without a closing bracket only the "[" is skipped, and the verb that follows is reported:
    // "%[2d" gives "%!d(BADINDEX)".
    if (close == std::string_view::npos) {
      goodArgNum = false;
      i += 1;
      return false;
    }
    size_t j = i + 1;
    int n = 0;
    bool ok = parseNum(format, j, n) && j == close;
    i = close + 1;
    // Indexes count from 1, so [2] selects args[1]. [0] or an index past the end spoils the verb
    // and leaves argNum where it was.
    if (ok && n >= 1 && static_cast<size_t>(n) <= args.size()) {
      argNum = n - 1;
      return true;
    }
    goodArgNum = false;
    return ok;
  }

  // Copies the text up to each '%', then reads flags, index, width, precision, index and verb in
  // that order. argNum lives across verbs, so after %[2]d a plain %d takes the third argument.
  void run() {
    size_t argNum = 0;
    size_t i = 0;
    while (i < format.size()) {
      size_t pct = format.find('%', i);
      if (pct == std::string_view::npos) pct = format.size();
      out.append(format.substr(i, pct - i));
      if (pct >= format.size()) break;
      i = pct + 1;

      Spec s;
      goodArgNum = true;
      for (; i < format.size(); ++i) {
        char c = format[i];
        if (c == '#') s.sharp = true;
        else if (c == '0') s.zero = !s.minus;
        else if (c == '+') s.plus = true;
        else if (c == '-') { s.minus = true; s.zero = false; }
        else if (c == ' ') s.space = true;
        else break;
      }
      bool afterIndex = argNumber(argNum, i);
      int n = 0;
      if (parseNum(format, i, n)) {
        s.width = n;
        if (afterIndex) goodArgNum = false;  // "%[3]2d" is not allowed
      }
      if (i < format.size() && format[i] == '.') {
        ++i;
        if (afterIndex) goodArgNum = false;
        afterIndex = argNumber(argNum, i);
        // A point without digits means precision 0: %.f of 2.7 gives 3.
        s.prec = parseNum(format, i, n) ? n : 0;
      }
      // The last place for an index is right before the verb, as in %6.2[1]f.
      if (!afterIndex) afterIndex = argNumber(argNum, i);
      // The format ended before its verb: "50%" gives "50%!(NOVERB)".
      if (i >= format.size()) {
        out += "%!(NOVERB)";
        break;
      }
      auto [verb, size] = utf8::Decode(format.substr(i));
      // The decoder's marker for bad bytes is replaced by U+FFFD, since the verb may be written
      // into a mark.
      if (verb == utf8::kInvalid) verb = 0xFFFD;
      i += size;

      // "%%" uses up no argument. It is tested first, so not even a bad index turns it into a
      // mark.
      if (verb == '%') {
        out += '%';
      } else if (!goodArgNum) {
        out += "%!";
        appendRune(out, verb);
        out += "(BADINDEX)";
      } else if (argNum >= args.size()) {
        out += "%!";
        appendRune(out, verb);
        out += "(MISSING)";
      } else {
        // Only the first %w that meets an error sets the cause; later errors add just their text.
        if (verb == 'w' && !wrapped && args[argNum].kind() == FmtArg::Kind::Error) wrapped = argNum;
        formatArg(out, args[argNum], verb, s);
        ++argNum;
      }
    }
    // "%d" with 1 and 2 gives "1%!(EXTRA int=2)". Once an index was used, argNum no longer tells
    // which arguments were left out, so the check is dropped.
    if (!reordered && argNum < args.size()) {
      out += "%!(EXTRA ";
      for (size_t k = argNum; k < args.size(); ++k) {
        if (k > argNum) out += ", ";
        out += typeName(args[k]);
        out += '=';
        out += plainValue(args[k]);
      }
      out += ')';
    }
  }
};

}  // namespace

std::string VSprintf(std::string_view format, std::span<const FmtArg> args) {
  Printer p(format, args);
  p.run();
  // A return does not move a member of a local by itself; without std::move the text would be
  // copied.
  return std::move(p.out);
}

Error VErrorf(std::string_view format, std::span<const FmtArg> args) {
  Printer p(format, args);
  p.run();
  // The text already holds the cause's message; Wrap adds the link that Is and As follow.
  if (p.wrapped) return Error::Wrap(std::move(p.out), args[*p.wrapped].ErrorValue());
  return Error(std::move(p.out));
}

std::string FormatValue(const FmtArg& arg) { return plainValue(arg); }

std::string Quote(std::string_view text) { return quoteWith(text, '"', false); }

std::string Excerpt(std::string_view text, size_t max) {
  if (text.size() <= max) return std::string(text);
  // text[cut] is the first byte left out, and exists because the text is longer than max. While it
  // is a continuation byte the cut moves back: "aé" with max 2 keeps "a". Three steps are enough,
  // as a UTF-8 character has no more such bytes.
  size_t cut = max;
  // Back to the start of the character at the cut (continuation bytes are 10xxxxxx).
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back) --cut;
  // The note comes on top of max, so the result can be longer than max.
  return std::string(text.substr(0, cut)) + " [... " + std::to_string(text.size()) + " bytes in all]";
}

std::string FormatFloat(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Inf" : "+Inf";
  return shortestFloat(v);
}

std::string FormatFloatPlain(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Inf" : "+Inf";
  return shortestFloat(v, true);
}

// Below one second a single unit is used, ns, µs or ms; from there on hours, minutes and seconds.
// Hours do not roll over into days.
std::string FormatDuration(std::chrono::nanoseconds d) {
  int64_t ns = d.count();
  bool neg = ns < 0;
  uint64_t u = neg ? uint64_t(0) - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
  if (u == 0) return "0s";

  // Whole part and fraction digits (trailing zeros dropped) of u / 10^prec.
  auto fixed = [](uint64_t v, int prec) {
    uint64_t scale = 1;
    for (int k = 0; k < prec; ++k) scale *= 10;
    std::string text = std::to_string(v / scale);
    uint64_t frac = v % scale;
    if (frac != 0) {
      std::string digits = std::to_string(frac);
      // Puts back the leading zeros that to_string lost: 1050000 ns in ms leaves the rest 50000,
      // which becomes 050000, then 05, giving "1.05ms".
      digits.insert(0, prec - digits.size(), '0');
      digits.erase(digits.find_last_not_of('0') + 1);
      text += '.';
      text += digits;
    }
    return text;
  };

  std::string out = neg ? "-" : "";
  constexpr uint64_t kSecond = 1000000000;
  if (u < 1000) {
    out += std::to_string(u) + "ns";
  } else if (u < 1000000) {
    out += fixed(u, 3) + "µs";
  } else if (u < kSecond) {
    out += fixed(u, 6) + "ms";
  } else {
    uint64_t secs = u / kSecond;
    // Taking the remainder in nanoseconds keeps the fraction of the seconds. 5400 seconds leave 0
    // here and 90 minutes below, giving "1h30m0s".
    std::string secText = fixed(u % (60 * kSecond), 9) + "s";
    uint64_t mins = secs / 60;
    if (mins > 0) {
      uint64_t hours = mins / 60;
      if (hours > 0) out += std::to_string(hours) + "h";
      out += std::to_string(mins % 60) + "m";
    }
    out += secText;
  }
  return out;
}

}  // namespace vxo
