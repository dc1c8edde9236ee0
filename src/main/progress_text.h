// The text of the console's progress line:
//   [##########..........]  52%  61.2MB / 117.7MB  4.5MB/s  1m20s left  Checking files... (12 / 40)
// fitted to the terminal's width.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vxo::launcher {

struct ProgressView {
  std::string status;               // the engine's latest status text
  std::optional<double> fraction;   // 0..1; no bar without it
  bool bytes = false;               // the phase counts bytes: show them, the rate and the time left
  int64_t done = 0, total = 0;      // bytes
  std::optional<double> rate;       // bytes per second
  std::optional<double> secondsLeft;
};

// At most `columns` - 1 columns (a line that fills the last column wraps on some
// terminals). When it does not fit, the bar shrinks, then the status is shortened,
// then the bar and then the status are left out.
std::string FormatProgressLine(const ProgressView& v, size_t columns);

// "45s left", "1m20s left", "2h05m left".
std::string FormatTimeLeft(double seconds);

}  // namespace vxo::launcher
