/*
 * Turns sizes and rates into short texts by picking a unit from a table and printing the quotient.
 * Both tables run from the largest divisor down to 1, and formatScaled depends on that order
 * because it takes the first divisor that fits. The sign is set aside first and put back at the
 * end.
 */
#include <cmath>
#include <cstdio>

#include "base/fmt.h"
#include "hashutil/hashutil.h"

namespace vxo::hashutil {
namespace {

constexpr std::pair<double, std::string_view> kBytes[] = {
    {1099511627776.0, "TB"}, {1073741824.0, "GB"}, {1048576.0, "MB"}, {1024.0, "KB"}, {1.0, "B"}};
constexpr std::pair<double, std::string_view> kBits[] = {
    {1000000000.0, "Gbit"}, {1000000.0, "Mbit"}, {1000.0, "Kbit"}, {1.0, "bit"}};

}  // namespace

const UnitTable kByteUnits(kBytes);
const UnitTable kBitUnits(kBits);

std::string formatScaled(int digits, UnitTable units, double value) {
  double magnitude = std::fabs(value);
  // Values below every divisor, such as 0 or 0.8, keep this last unit.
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
  // With four digits, %g prints 10000 as 1e+04; such values are formatted again without an
  // exponent.
  if (text.find_first_of("eE") != std::string::npos) text = FormatFloatPlain(q);
  return (value < 0 ? "-" : "") + text + std::string(unit.second);
}

std::string FormatBytes(int64_t bytes) { return formatScaled(4, kByteUnits, static_cast<double>(bytes)); }

std::string FormatSpeed(double bytesPerSecond) { return formatScaled(4, kBitUnits, bytesPerSecond * 8) + "/s"; }

}  // namespace vxo::hashutil
