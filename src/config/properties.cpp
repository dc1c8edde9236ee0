/*
 * Turns properties text and command-line arguments into key-value maps. For text, LineReader cuts
 * the stream into physical lines, ParseProperties joins continued ones into a logical line, and
 * storeLogical splits that into key and value. Escapes are decoded only after the split, so an
 * escaped separator can be part of a key. ParseArgs shares none of these steps and takes its text
 * literally.
 */
#include "config/properties.h"

#include <optional>
#include <spanstream>

#include "base/fmt.h"
#include "base/utf8.h"

namespace vxo::config {
namespace {

// Also bounds memory: input without line feeds is refused once the buffered line passes this size,
// not after reading to the end.
constexpr size_t kMaxLine = 16u << 20;
constexpr size_t kChunk = 64u << 10;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

std::string_view trimLeft(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trimRight(std::string_view s) {
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Physical lines split at line feeds, one carriage return before the feed dropped.
class LineReader {
 public:
  // Keeps a reference, so the stream must outlive the reader.
  explicit LineReader(std::istream& in) : in_(in) {}

  // The next line, nullopt at the end, or an error for an over-long line.
  Result<std::optional<std::string>> Next() {
    while (true) {
      // Resumes where the last search stopped, so a long line isn't searched again from its start
      // after each chunk.
      size_t nl = buf_.find('\n', scanned_);
      size_t end = nl == std::string::npos ? buf_.size() : nl;
      if (end - start_ > kMaxLine) return Fail(Errorf("config: a line is longer than %d bytes", kMaxLine));
      if (nl != std::string::npos) return take(nl, nl + 1);
      scanned_ = buf_.size();
      // Bytes left after the last feed form a final line. Taking them moves start_ to the buffer's
      // end, so the next call reports the end.
      if (eof_) {
        if (start_ == buf_.size()) return std::optional<std::string>();
        return take(buf_.size(), buf_.size());
      }
      if (start_ > 0) {  // drop consumed lines before growing the buffer
        buf_.erase(0, start_);
        // Both offsets count from the buffer's front and must shift together with the erased
        // bytes.
        scanned_ -= start_;
        start_ = 0;
      }
      size_t old = buf_.size();
      buf_.resize(old + kChunk);
      in_.read(buf_.data() + old, kChunk);
      // A read may deliver less than a chunk, so the buffer shrinks to what arrived. Only a read
      // that adds nothing marks the end.
      buf_.resize(old + static_cast<size_t>(in_.gcount()));
      if (buf_.size() == old) eof_ = true;
    }
  }

 private:
  std::optional<std::string> take(size_t end, size_t next) {
    std::string line = buf_.substr(start_, end - start_);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start_ = scanned_ = next;
    return line;
  }

  std::istream& in_;
  std::string buf_;
  size_t start_ = 0;    // first byte of the current line
  size_t scanned_ = 0;  // bytes already searched for a line feed
  bool eof_ = false;
};

// Pairs of backslashes are escaped backslashes: two at the end continue nothing, while three are
// one escaped backslash plus a continuation.
bool hasTrailingEscape(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && line[line.size() - 1 - n] == '\\') ++n;
  return n % 2 == 1;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "\u" and four hex digits at s[i...]: the code unit, or -1.
long codeUnitAt(std::string_view s, size_t i) {
  // The length test comes first because unescape may call this with `i` at the end of the text.
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  long v = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    int h = hexValue(s[k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

std::string unescape(std::string_view s) {
  if (s.find('\\') == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 == s.size()) {  // a backslash at the very end stays
      out += '\\';
      ++i;
      continue;
    }
    char e = s[i + 1];
    switch (e) {
      case 'f': out += '\f'; i += 2; continue;
      case 'n': out += '\n'; i += 2; continue;
      case 'r': out += '\r'; i += 2; continue;
      case 't': out += '\t'; i += 2; continue;
      case 'u': break;
      // Another escaped character stands for itself: "\=" gives "=" and "\q" gives "q".
      default: out += e; i += 2; continue;
    }
    long unit = codeUnitAt(s, i);
    if (unit < 0) {  // "\u" without four hex digits is the letter u
      out += 'u';
      i += 2;
      continue;
    }
    i += 6;
    char32_t cp = static_cast<char32_t>(unit);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      long low = codeUnitAt(s, i);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
        i += 6;
      } else {
        cp = 0xFFFD;
      }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    utf8::Append(out, cp);
  }
  return out;
}

void storeLogical(std::string_view line, Properties& props) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == '\\') {
      // Steps over the escaped character so that it can't end the key. After a final backslash `i`
      // passes the end, hence the >= below.
      i += 2;
      continue;
    }
    if (isBlank(c) || c == '=' || c == ':') break;
    ++i;
  }
  std::string_view key, value;
  if (i >= line.size()) {
    key = line;
  } else {
    key = line.substr(0, i);
    std::string_view rest = trimLeft(line.substr(i + 1));
    if (line[i] == '=' || line[i] == ':') {
      value = rest;
    } else if (!rest.empty() && (rest.front() == '=' || rest.front() == ':')) {
      // After blanks one separator is still swallowed, so "k = v" gives "v", but "k = = v" gives
      // "= v".
      value = trimLeft(rest.substr(1));
    } else {
      value = rest;
    }
  }
  // Trimming follows unescaping, so even an escaped blank at the key's end is dropped.
  std::string k(trimRight(unescape(key)));
  if (k.empty()) return;
  props.insert_or_assign(std::move(k), unescape(value));
}

}  // namespace

Result<Properties> ParseProperties(std::istream& in) {
  Properties props;
  LineReader reader(in);
  // Optional rather than an empty string, because a line holding just a backslash starts a
  // continuation with empty text.
  std::optional<std::string> pending;  // a logical line being continued
  while (true) {
    auto next = reader.Next();
    if (!next) return Fail(next);
    if (!*next) break;
    std::string_view line = trimLeft(**next);
    if (!pending) {
      // Tested only outside a continuation; a continued line starting with "#" belongs to the
      // value.
      if (line.empty() || line.front() == '#' || line.front() == '!') continue;
      if (hasTrailingEscape(line)) {
        // Removing the one continuing backslash leaves an even number, so the remaining pairs
        // decode correctly.
        pending.emplace(line.substr(0, line.size() - 1));
        continue;
      }
      storeLogical(line, props);
      continue;
    }
    if (line.empty()) {  // an empty line ends a continuation
      storeLogical(*pending, props);
      pending.reset();
      continue;
    }
    if (hasTrailingEscape(line)) {
      pending->append(line.substr(0, line.size() - 1));
      continue;
    }
    pending->append(line);
    storeLogical(*pending, props);
    pending.reset();
  }
  // The input ended inside a continuation; what was gathered still counts as an entry.
  if (pending) storeLogical(*pending, props);
  return props;
}

Result<Properties> ParseProperties(std::string_view text) {
  // Reads the caller's characters in place, without copying the text first.
  std::ispanstream in(std::span<const char>(text.data(), text.size()));
  return ParseProperties(in);
}

Result<Properties> ParseArgs(std::span<const std::string> args) {
  Properties props;
  for (const std::string& arg : args) {
    if (!arg.starts_with("--")) return Fail(Errorf("config: argument %q must start with --", arg));
    std::string_view rest = std::string_view(arg).substr(2);
    if (rest.empty()) return Fail(Error("config: empty argument"));
    // Only the first "=" separates, so values may contain more of them.
    size_t eq = rest.find('=');
    if (eq == std::string_view::npos) {
      props.insert_or_assign(std::string(rest), "true");
    } else {
      props.insert_or_assign(std::string(rest.substr(0, eq)), std::string(rest.substr(eq + 1)));
    }
  }
  return props;
}

}  // namespace vxo::config
