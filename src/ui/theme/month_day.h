// Internal to the themes: month-days as the theme settings write them ("12-25").
#pragma once

#include <string_view>

#include "base/error.h"

namespace vxo::ui::theme {

struct MonthDay {
  int Month = 0;  // 1 to 12
  int Day = 0;    // 1 to 31, whatever the month

  // Orders days within a year: month × 100 + day.
  int Key() const { return Month * 100 + Day; }
};

// The month, a hyphen and the day, both decimal. Any day up to 31 is accepted in any
// month, so "02-31" parses.
[[nodiscard]] Result<MonthDay> parseMonthDay(std::string_view text);

}  // namespace vxo::ui::theme
