// Month-day parsing and the date ranges of the seasons.
#include <charconv>

#include "base/fmt.h"
#include "ui/theme/month_day.h"
#include "ui/theme/theme.h"

namespace vxo::ui::theme {
namespace {

// A decimal whole number within [lo, hi]; digits only, so signs and spaces fail.
bool number(std::string_view text, int lo, int hi, int& out) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return false;  // too long for an int
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

Result<MonthDay> parseMonthDay(std::string_view text) {
  size_t dash = text.find('-');
  if (dash == std::string_view::npos) return Fail(Errorf("%q is not a month-day like \"12-25\"", text));
  MonthDay md;
  if (!number(text.substr(0, dash), 1, 12, md.Month)) return Fail(Errorf("%q has no valid month", text));
  if (!number(text.substr(dash + 1), 1, 31, md.Day)) return Fail(Errorf("%q has no valid day", text));
  return md;
}

Result<void> DateRange::Validate() const {
  if (IsZero()) return {};
  if (From.empty() || To.empty()) return Fail(Error("from and to come as a pair; give both or neither"));
  if (auto from = parseMonthDay(From); !from) return Fail(Errorf("from: %w", from.error()));
  if (auto to = parseMonthDay(To); !to) return Fail(Errorf("to: %w", to.error()));
  return {};
}

bool DateRange::Contains(int month, int day) const {
  auto from = parseMonthDay(From);
  auto to = parseMonthDay(To);
  if (!from || !to) return false;
  int key = month * 100 + day;
  if (from->Key() <= to->Key()) return from->Key() <= key && key <= to->Key();
  return key >= from->Key() || key <= to->Key();  // over the turn of the year
}

}  // namespace vxo::ui::theme
