/*
 * Turns byte counts and rates into text in two ways. formatScaled, behind FormatBytes and
 * FormatSpeed, picks the unit from the exact value and rounds afterwards. FormatSize rounds first
 * and lets the rounded text choose decimals and unit, which keeps its width steady.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/fmt.h"
#include "hashutil/hashutil.h"

namespace vxo::hashutil {
namespace {

// Largest first: formatScaled takes the first divisor that fits and falls back to the last.
constexpr std::pair<double, std::string_view> kBytes[] = {
    {1099511627776.0, "TB"}, {1073741824.0, "GB"}, {1048576.0, "MB"}, {1024.0, "KB"}, {1.0, "B"}};
constexpr std::pair<double, std::string_view> kBits[] = {
    {1000000000.0, "Gbit"}, {1000000.0, "Mbit"}, {1000.0, "Kbit"}, {1.0, "bit"}};

}  // namespace

const UnitTable kByteUnits(kBytes);
const UnitTable kBitUnits(kBits);

std::string formatScaled(int digits, UnitTable units, double value) {
  double magnitude = std::fabs(value);
  // Kept when no divisor fits, as for 0 or 0.8.
  auto unit = units.back();
  for (const auto& u : units) {
    if (u.first <= magnitude) {
      unit = u;
      break;
    }
  }
  double q = magnitude / unit.first;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits < 1 ? 1 : digits, q);
  std::string text = buf;
  // %g turns to an exponent once the number outgrows its digits (10000 at four); the plain form
  // may show more digits than asked.
  if (text.find_first_of("eE") != std::string::npos) text = FormatFloatPlain(q);
  return (value < 0 ? "-" : "") + text + std::string(unit.second);
}

std::string FormatBytes(int64_t bytes) { return formatScaled(4, kByteUnits, static_cast<double>(bytes)); }

std::string FormatSpeed(double bytesPerSecond) { return formatScaled(4, kBitUnits, bytesPerSecond * 8) + "/s"; }

std::string FormatSize(double bytes, const SizeUnits& units) {
  double v = std::isfinite(bytes) && bytes > 0 ? bytes : 0;
  char buf[64];
  // Whole bytes below 1000; the decimals are chosen on the rounded text, so that 9.996
  // is "10.0", never "10.00", and 999.7 moves on to the next unit.
  std::snprintf(buf, sizeof buf, "%.0f", v);
  size_t unit = 0;
  if (std::strtod(buf, nullptr) >= 1000) {
    const size_t last = units.names.size() - 1;
    for (unit = 1;; ++unit) {
      v /= 1024;
      bool fits = false;
      // 10235 bytes are 9.995 KB: "10.00" is not below 10, so one decimal is tried and "10.0"
      // fits.
      for (int decimals = 2; decimals >= 0 && !fits; --decimals) {
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
        fits = std::strtod(buf, nullptr) < (decimals == 2 ? 10 : decimals == 1 ? 100 : 1000);
      }
      // The last unit keeps its whole-number text even from 1000 on.
      if (fits || unit == last) break;
    }
  }
  std::string text = buf;
  if (size_t dot = text.find('.'); dot != std::string::npos) text.replace(dot, 1, units.decimalSeparator);
  return text + " " + units.names[unit];
}

}  // namespace vxo::hashutil
