// Inside the manifest package: a pull reader of JSON text for the file list, which is
// read straight into its records without a document tree. It accepts exactly the JSON
// the general reader accepts (RFC 8259, UTF-8 checked, a byte order mark at the start);
// when it meets anything else it only says so, and the caller asks the general reader
// for the message, so that malformed documents read the same whichever reader met them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vxo::manifest {

enum class JsonKind { Null, Object, Array, String, Bool, Number, Invalid };

// The name a type error gives the kind ("cannot unmarshal <kind> into ...").
const char* kindName(JsonKind kind);

class JsonScanner {
 public:
  explicit JsonScanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // Skips a UTF-8 byte order mark at the start; false for a broken one.
  bool Start();
  // The kind of the value that begins at the next non-blank byte.
  JsonKind Peek();

  // Every reader below returns false when the text is not JSON there.

  // A string value; `out` views the document, or `scratch` when escapes were decoded.
  bool String(std::string_view& out, std::string& scratch);
  // A number's text (the JSON grammar), and whether it has no fraction and no exponent.
  bool Number(std::string_view& text, bool& integer);
  // A whole number that fits 64 signed bits; `fits` is false for any other number.
  bool Int64(int64_t& out, bool& fits);
  bool Null();
  // Any value, checked and dropped.
  bool Skip();
  // Where the next read starts.
  const char* Position() const { return p_; }

  // An object's members: `member(key)` is called with the scanner at each value, which it
  // must read; `key` is valid only until the value is read.
  template <class F>
  bool Members(F&& member) {
    ++p_;  // "{"
    skipBlank();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      skipBlank();
      std::string_view key;
      if (p_ >= end_ || *p_ != '"' || !String(key, keyScratch_)) return false;
      skipBlank();
      if (p_ >= end_ || *p_ != ':') return false;
      ++p_;
      if (!member(key)) return false;
      skipBlank();
      if (p_ < end_ && *p_ == ',') {
        ++p_;
        continue;
      }
      if (p_ < end_ && *p_ == '}') {
        ++p_;
        return true;
      }
      return false;
    }
  }

  // An array's elements: `element()` is called with the scanner at each, which it must read.
  template <class F>
  bool Elements(F&& element) {
    ++p_;  // "["
    skipBlank();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      if (!element()) return false;
      skipBlank();
      if (p_ < end_ && *p_ == ',') {
        ++p_;
        continue;
      }
      if (p_ < end_ && *p_ == ']') {
        ++p_;
        return true;
      }
      return false;
    }
  }

 private:
  void skipBlank() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool literal(std::string_view word);
  bool scalar();
  bool escape(std::string& out);

  const char* p_;
  const char* end_;
  std::string keyScratch_, skipScratch_;
  std::vector<bool> open_;  // Skip's containers, innermost last: true for an object
};

}  // namespace vxo::manifest
