// Fuzz target for the theme settings and theme.json readers. Accepted settings must
// name a default theme, and every season a theme with a valid pair of dates, and the
// calendar must answer for every day of the year.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/theme/theme.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  namespace theme = vxo::ui::theme;

  if (auto settings = theme::ParseSettings(input)) {
    if (settings->Theme.empty()) __builtin_trap();
    for (const auto& s : settings->Seasons) {
      if (s.Theme.empty() || s.Range().IsZero() || !s.Range().Validate()) __builtin_trap();
    }
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= 31; ++day) {
        if (settings->ThemeFor(month, day).empty()) __builtin_trap();
      }
    }
  }
  (void)theme::ParseInfo(input);

  // The same text as one date range, split at the first newline.
  size_t newline = input.find('\n');
  theme::DateRange range{std::string(input.substr(0, newline)),
                         newline == std::string_view::npos ? std::string() : std::string(input.substr(newline + 1))};
  bool valid = range.Validate().has_value();
  // A range that validates and is not empty holds at least its first day.
  if (valid && !range.IsZero()) {
    int month = 0, day = 0;
    std::string_view from = range.From;
    size_t dash = from.find('-');
    for (char c : from.substr(0, dash)) month = month * 10 + (c - '0');
    for (char c : from.substr(dash + 1)) day = day * 10 + (c - '0');
    if (!range.Contains(month, day)) __builtin_trap();
  }
  // An invalid range holds no day at all.
  if (!valid && (range.Contains(1, 1) || range.Contains(12, 31))) __builtin_trap();
  return 0;
}
