// Text formatting shared by every module: a printf-style formatter with positional
// placeholders ("%[2]d"), the quoting of %q, the shortest round-trip form of numbers,
// compact durations (72h0m0s, 1m30s, 2.5s, 250ms, 0s) and Errorf, which wraps a cause
// given to %w.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.h"

namespace vxo {

// One argument of Sprintf, type-erased. It refers to the caller's values and lives
// only for the duration of the call.
class FmtArg {
 public:
  enum class Kind { Int, Uint, Float, Bool, String, Error, Duration, List };

  template <class T>
    requires(std::integral<T> && !std::same_as<T, bool> && std::is_signed_v<T>)
  FmtArg(T v) : kind_(Kind::Int), i_(v) {}
  template <class T>
    requires(std::integral<T> && !std::same_as<T, bool> && std::is_unsigned_v<T>)
  FmtArg(T v) : kind_(Kind::Uint), u_(v) {}
  template <class T>
    requires std::floating_point<T>
  FmtArg(T v) : kind_(Kind::Float), f_(static_cast<double>(v)) {}
  template <class T>
    requires std::same_as<T, bool>
  FmtArg(T v) : kind_(Kind::Bool), b_(v) {}
  FmtArg(std::string_view v) : kind_(Kind::String), s_(v) {}
  FmtArg(const std::string& v) : kind_(Kind::String), s_(v) {}
  FmtArg(const char* v) : kind_(Kind::String), s_(v) {}
  FmtArg(const Error& v) : kind_(Kind::Error), e_(&v) {}
  // A list of texts prints as its items separated by spaces in brackets: [a b].
  FmtArg(const std::vector<std::string>& v) : kind_(Kind::List), list_(v) {}
  template <class Rep, class Period>
  FmtArg(std::chrono::duration<Rep, Period> d)
      : kind_(Kind::Duration), i_(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) {}

  Kind kind() const { return kind_; }
  int64_t Int() const { return i_; }
  uint64_t Uint() const { return u_; }
  double Float() const { return f_; }
  bool Bool() const { return b_; }
  std::string_view String() const { return s_; }
  const vxo::Error& ErrorValue() const { return *e_; }
  std::span<const std::string> List() const { return list_; }

 private:
  Kind kind_;
  union {
    int64_t i_;
    uint64_t u_;
    double f_;
    bool b_;
  };
  std::string_view s_;
  const vxo::Error* e_ = nullptr;
  std::span<const std::string> list_;
};

// Formats `format` with `args`. Verbs: %v %s %d %q %x %X %f %e %g %t %c %w %%, with
// flags (- + # 0 space), width, precision and explicit argument indexes ("%[1]s").
// Mistakes are shown in the output, never thrown: "%!d(string=x)", "%!s(MISSING)",
// "%!(EXTRA int=3)", "%!d(BADINDEX)", "%!(NOVERB)".
std::string VSprintf(std::string_view format, std::span<const FmtArg> args);

template <class... A>
std::string Sprintf(std::string_view format, const A&... args) {
  const FmtArg list[] = {FmtArg(args)..., FmtArg(0)};
  return VSprintf(format, std::span<const FmtArg>(list, sizeof...(A)));
}

// Like Sprintf; the result is an Error whose cause is the argument formatted by the
// first %w (which prints like %v). Without %w the result has no cause.
Error VErrorf(std::string_view format, std::span<const FmtArg> args);

template <class... A>
Error Errorf(std::string_view format, const A&... args) {
  const FmtArg list[] = {FmtArg(args)..., FmtArg(0)};
  return VErrorf(format, std::span<const FmtArg>(list, sizeof...(A)));
}

// The %v text of one argument.
std::string FormatValue(const FmtArg& arg);

// The text in double quotes with backslash escapes for quotes, backslashes, control
// and non-printable characters and invalid UTF-8; printable UTF-8 is kept.
std::string Quote(std::string_view text);

// The bytes of a server's text that an error or a log record quotes.
inline constexpr size_t kExcerptBytes = 256;

// `text` when it is at most `max` bytes long; otherwise its first `max` bytes at most
// (never half a UTF-8 character) and " [... N bytes in all]". For quoting text that came
// from elsewhere (a server's reply, a header), which may be any length.
std::string Excerpt(std::string_view text, size_t max = kExcerptBytes);

// The shortest text that reads back as the same double: plain decimals from 1e-4 up
// to 1e21 ("0.1", "3", "123456789"), exponent form outside ("1e-05", "1e+21").
std::string FormatFloat(double v);

// The shortest text that reads back as the same double, never in exponent form
// ("1e+21" is "1000000000000000000000", "1e-05" is "0.00001").
std::string FormatFloatPlain(double v);

// Compact duration text: "72h0m0s", "1m30s", "2.5s", "250ms", "1.5µs", "0s".
std::string FormatDuration(std::chrono::nanoseconds d);

}  // namespace vxo
