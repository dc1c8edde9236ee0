/*
 * Builds the texts of the status line: one part joins the counts, the figures and an extra note,
 * the other words the figures in the player's language. Unit names are looked up once, on
 * construction, and used for each size and rate after that.
 */
#include "updater/status_text.h"

#include <algorithm>
#include <cmath>

namespace vxo::updater {

StatusLine ComposeStatus(const std::string& counts, const std::string& figures, const std::string& extra) {
  StatusLine line{counts, counts};
  if (!figures.empty()) line.text.append(kStatusSeparator).append(figures);
  if (!extra.empty()) {
    // Without figures the extra follows a plain space, which makes `text` equal to `counts`.
    line.text.append(figures.empty() ? " " : kStatusSeparator).append(extra);
    line.counts.append(" ").append(extra);
  }
  return line;
}

PlayerUnits::PlayerUnits(const i18n::Bundle* texts, std::string_view lang) : texts_(texts), lang_(lang) {
  if (!texts_) return;
  // One key for each slot of `units_.names`, in the same order; the loop runs over the names, so a
  // further slot there needs a further key here.
  const char* keys[] = {"units.byte", "units.kilobyte", "units.megabyte", "units.gigabyte", "units.terabyte"};
  for (size_t i = 0; i < units_.names.size(); ++i) units_.names[i] = texts_->T(lang_, keys[i]);
  units_.decimalSeparator = texts_->T(lang_, "units.decimalSeparator");
}

std::string PlayerUnits::Size(double bytes) const { return hashutil::FormatSize(bytes, units_); }

std::string PlayerUnits::Rate(double bytesPerSecond) const {
  std::string size = Size(bytesPerSecond);
  return texts_ ? texts_->T(lang_, "units.perSecond", size) : size + "/s";
}

std::string PlayerUnits::TimeLeft(double seconds) const {
  if (!texts_) return "";
  // The clamp keeps a huge estimate within what the integer can hold.
  auto s = static_cast<int64_t>(std::ceil(std::clamp(seconds, 0.0, 1e9)));
  if (s < 10) return texts_->T(lang_, "progress.secondsLeft", std::max<int64_t>(s, 1));
  // Rounds up to a multiple of 5: 11 gives 15, while 56 gives 60 and falls through to the minutes.
  if (s < 60) s = (s + 4) / 5 * 5;  // 57 s reads "1 min"
  if (s < 60) return texts_->T(lang_, "progress.secondsLeft", s);
  int64_t minutes = (s + 30) / 60;
  if (minutes < 60) return texts_->T(lang_, "progress.minutesLeft", minutes);
  // The total was rounded to minutes before this split, so the remainder stays below 60: 3570 s is
  // 60 minutes, shown as 1 h 0 min.
  return texts_->T(lang_, "progress.hoursLeft", minutes / 60, minutes % 60);
}

std::string PlayerUnits::Amounts(int64_t done, int64_t total, std::optional<double> rate,
                                 std::optional<double> secondsLeft) const {
  if (!texts_) return "";
  std::string text = texts_->T(lang_, "progress.amounts", Size(static_cast<double>(done)),
                               Size(static_cast<double>(total)));
  if (rate) text.append(kStatusSeparator).append(Rate(*rate));
  if (secondsLeft) text.append(kStatusSeparator).append(TimeLeft(*secondsLeft));
  return text;
}

}  // namespace vxo::updater
