/*
 * Turns a snapshot of progress into one line of text no wider than the terminal allows.
 * FormatProgressLine first builds the percentage and byte counts, measures them and the status in
 * display columns, then sizes the bar and the status to the columns that remain. The numbers have
 * priority and are cut only when they alone are too wide.
 */
#include "main/progress_text.h"

#include <algorithm>
#include <cmath>

#include "base/fmt.h"
#include "hashutil/hashutil.h"
#include "main/display_width.h"

namespace vxo::launcher {
namespace {

constexpr size_t kMaxBar = 20, kMinBar = 10;  // cells inside the brackets
constexpr size_t kMinStatus = 12;             // a status shortened below this is left out
constexpr std::string_view kGap = "  ";

// Rounds down, so the last cell fills only at completion: 0.99 of 20 cells is 19.8, drawn as 19.
std::string bar(double fraction, size_t cells) {
  auto full = static_cast<size_t>(std::floor(fraction * static_cast<double>(cells)));
  full = std::min(full, cells);
  std::string out;
  out.reserve(cells + 2);
  out += '[';
  out.append(full, '#');
  out.append(cells - full, '.');
  out += ']';
  return out;
}

// Needs v.fraction set; FormatProgressLine returns earlier without it.
std::string numbers(const ProgressView& v) {
  std::string out = Sprintf("%3d%%", static_cast<int>(std::floor(*v.fraction * 100)));
  if (!v.bytes) return out;
  out += Sprintf("%s%s / %s", kGap, hashutil::FormatBytes(v.done), hashutil::FormatBytes(v.total));
  if (v.rate) out += Sprintf("%s%s/s", kGap, hashutil::FormatBytes(static_cast<int64_t>(std::llround(*v.rate))));
  if (v.secondsLeft) out += std::string(kGap) + FormatTimeLeft(*v.secondsLeft);
  return out;
}

}  // namespace

std::string FormatTimeLeft(double seconds) {
  // Rounded up before the unit is chosen, so 59.5 becomes 60 and prints as "1m00s left".
  auto s = static_cast<int64_t>(std::ceil(std::max(0.0, seconds)));
  if (s < 60) return Sprintf("%ds left", s);
  if (s < 3600) return Sprintf("%dm%02ds left", s / 60, s % 60);
  return Sprintf("%dh%02dm left", s / 3600, s % 3600 / 60);
}

std::string FormatProgressLine(const ProgressView& v, size_t columns) {
  const size_t avail = columns > 1 ? columns - 1 : 0;
  if (!v.fraction) return FitWidth(v.status, avail);

  const std::string nums = numbers(v);
  const size_t numsWidth = DisplayWidth(nums), statusWidth = DisplayWidth(v.status);
  const size_t gap = kGap.size();
  // Columns left for the status after the numbers and a bar of `cells` (0: no bar).
  auto roomWith = [&](size_t cells) -> size_t {
    size_t used = numsWidth + gap + (cells ? cells + 2 + gap : 0);
    return avail > used ? avail - used : 0;
  };

  // With 80 columns, 35 for the numbers and a 27-column status, the room is 38 minus the cells, so
  // the bar stops at 11.
  size_t cells = kMaxBar;
  while (cells > kMinBar && roomWith(cells) < statusWidth) --cells;
  if (roomWith(cells) < std::min(statusWidth, kMinStatus)) cells = 0;

  std::string line;
  if (cells) line = bar(*v.fraction, cells) + std::string(kGap);
  line += nums;
  size_t room = roomWith(cells);
  if (!v.status.empty() && room >= std::min(statusWidth, kMinStatus)) {
    line += std::string(kGap) + FitWidth(v.status, room);
  }
  return FitWidth(line, avail);
}

}  // namespace vxo::launcher
