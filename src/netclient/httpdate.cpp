/*
 * Turns the text of an HTTP date into nanoseconds since the Unix epoch. ParseHTTPDate tries three
 * layouts in turn, each with a new Scan over the whole text. A failed read is remembered in the
 * Scan, so a layout is read straight through and judged once at its end. The first layout that
 * fits hands its fields to toEpoch, whose answer is final, even when it is nullopt.
 */
#include "netclient/httpdate.h"

#include <limits>
#include <string>

#include "base/civil_time.h"

namespace vxo::netclient {
namespace {

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A cursor over the text with small, exact readers.
struct Scan {
  std::string_view s;
  // Once false it stays false: later reads take nothing and give 0, so fields count only after
  // done() has been asked.
  bool ok = true;

  void lit(std::string_view l) {
    if (ok && s.starts_with(l)) {
      s.remove_prefix(l.size());
    } else {
      ok = false;
    }
  }
  // Reads exactly `n` digits. With `spacePadded` the first may be a space: " 6" gives 6.
  int digits(size_t n, bool spacePadded = false) {
    if (!ok || s.size() < n) return ok = false, 0;
    int v = 0;
    for (size_t i = 0; i < n; ++i) {
      char c = s[i];
      if (spacePadded && i == 0 && c == ' ') continue;
      if (c < '0' || c > '9') return ok = false, 0;
      v = v * 10 + (c - '0');
    }
    s.remove_prefix(n);
    return v;
  }
  // Gives the index of the name the text starts with, so months count from 0. "Sunday, " matches
  // the short "Sun", but the ", " expected next then fails and leaves the text to the long form.
  template <size_t N>
  int word(const char* const (&names)[N]) {
    for (size_t i = 0; ok && i < N; ++i) {
      if (s.starts_with(names[i])) {
        s.remove_prefix(std::char_traits<char>::length(names[i]));
        return static_cast<int>(i);
      }
    }
    return ok = false, 0;
  }
  // A time-zone abbreviation: three or more letters, read as UTC.
  void zone() {
    size_t n = 0;
    while (n < s.size() && std::isalpha(static_cast<unsigned char>(s[n]))) ++n;
    if (n < 3) ok = false;
    s.remove_prefix(n);
  }
  bool done() const { return ok && s.empty(); }
};

std::optional<int64_t> toEpoch(int year, int month, int day, int h, int m, int sec) {
  // `month` counts from 0. Second 60 is let through for a leap second.
  if (month < 0 || month > 11 || day < 1 || day > 31 || h > 23 || m > 59 || sec > 60) return std::nullopt;
  const int64_t epoch = FromUTC(year, month + 1, day, h, m, sec);
  // Nanoseconds since 1970 reach from 1677-09-21 to 2262-04-11; a server's Date outside
  // them is no clock reading.
  constexpr int64_t kNanos = 1000000000;
  // Compared in whole seconds before multiplying, so the product cannot overflow: the largest
  // second accepted is 9223372036.
  if (epoch > std::numeric_limits<int64_t>::max() / kNanos || epoch < std::numeric_limits<int64_t>::min() / kNanos) {
    return std::nullopt;
  }
  return epoch * kNanos;
}

}  // namespace

std::optional<int64_t> ParseHTTPDate(std::string_view text) {
  {  // IMF-fixdate: Sun, 06 Nov 1994 08:49:37 GMT
    Scan c{text};
    c.word(kDays);
    c.lit(", ");
    int day = c.digits(2);
    c.lit(" ");
    int mon = c.word(kMonths);
    c.lit(" ");
    int year = c.digits(4);
    c.lit(" ");
    int h = c.digits(2);
    c.lit(":");
    int m = c.digits(2);
    c.lit(":");
    int s = c.digits(2);
    c.lit(" GMT");
    if (c.done()) return toEpoch(year, mon, day, h, m, s);
  }
  {  // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT
    Scan c{text};
    c.word(kLongDays);
    c.lit(", ");
    int day = c.digits(2);
    c.lit("-");
    int mon = c.word(kMonths);
    c.lit("-");
    int yy = c.digits(2);
    c.lit(" ");
    int h = c.digits(2);
    c.lit(":");
    int m = c.digits(2);
    c.lit(":");
    int s = c.digits(2);
    c.lit(" ");
    c.zone();
    // Two-digit years below 69 belong to this century: 68 is 2068, 69 is 1969 and 94 is 1994.
    if (c.done()) return toEpoch(yy < 69 ? 2000 + yy : 1900 + yy, mon, day, h, m, s);
  }
  {  // asctime: Sun Nov  6 08:49:37 1994
    Scan c{text};
    c.word(kDays);
    c.lit(" ");
    int mon = c.word(kMonths);
    c.lit(" ");
    int day = c.digits(2, true);
    c.lit(" ");
    int h = c.digits(2);
    c.lit(":");
    int m = c.digits(2);
    c.lit(":");
    int s = c.digits(2);
    c.lit(" ");
    int year = c.digits(4);
    if (c.done()) return toEpoch(year, mon, day, h, m, s);
  }
  return std::nullopt;
}

}  // namespace vxo::netclient
