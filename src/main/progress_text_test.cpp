/*
 * Checks the progress line and the time-left text against exact expected strings. Two small
 * builders make the views, one with byte counts and one without, and a table runs them through
 * FormatProgressLine at widths from 20 to 120 columns, so that each step of shortening shows up in
 * at least one case.
 */
#include "main/progress_text.h"

#include <gtest/gtest.h>

#include "main/display_width.h"

namespace vxo::launcher {
namespace {

constexpr int64_t MiB = 1 << 20;

// `total` must not be zero, since the fraction is worked out from it. An empty `rate` or `left`
// drops that part from the line.
ProgressView bytesView(std::string status, int64_t done, int64_t total, std::optional<double> rate,
                       std::optional<double> left) {
  return {std::move(status), double(done) / double(total), true, done, total, rate, left};
}

// Leaves `bytes` false, so the numbers are just the percentage; with an empty `fraction` the line
// is the status alone.
ProgressView plainView(std::string status, std::optional<double> fraction) {
  ProgressView v;
  v.status = std::move(status);
  v.fraction = fraction;
  return v;
}

TEST(ProgressText, LineFitsTheTerminal) {
  struct Case {
    const char* name;
    ProgressView view;
    size_t columns;
    std::string want;
  };
  const std::string check = "Checking files... (12 / 40)";
  const std::string ru = "Загрузка файлов... (завершено 3 из 40)";
  // The 55-column case has 54 usable columns and 38 of numbers. Even the smallest bar takes 14
  // with its brackets and gap, leaving nothing for the status, so the bar goes; 54 - 38 - 2 then
  // leaves 14 columns, which hold the shortened status with its ellipsis.
  const Case cases[] = {
      {"status only", plainView("Fetching the file list", {}), 80, "Fetching the file list"},
      {"wide terminal: the full bar",
       bytesView(check, 50 * MiB, 100 * MiB, 4.0 * MiB, 12.5),
       120,
       "[##########..........]   50%  50MB / 100MB  4MB/s  13s left  Checking files... (12 / 40)"},
      {"80 columns: the bar gives way to the status",
       bytesView(check, 50 * MiB, 100 * MiB, 4.0 * MiB, 12.5),
       80,
       "[#####......]   50%  50MB / 100MB  4MB/s  13s left  Checking files... (12 / 40)"},
      {"rate not known yet: no rate, no time left",
       bytesView(check, 1536, 100 * MiB, {}, {}),
       80,
       "[....................]    0%  1.5KB / 100MB  Checking files... (12 / 40)"},
      {"stalled: a zero rate, no time left",
       bytesView(check, 99 * MiB, 100 * MiB, 0.0, {}),
       80,
       "[###################.]   99%  99MB / 100MB  0B/s  Checking files... (12 / 40)"},
      {"files only", plainView("Deleting files... (4 / 10)", 0.4), 80,
       "[########............]   40%  Deleting files... (4 / 10)"},
      {"Cyrillic status shortened by columns, not bytes",
       bytesView(ru, 3 * MiB, 40 * MiB, 1.5 * MiB, 82),
       70,
       "[..........]    7%  3MB / 40MB  1.5MB/s  1m22s left  Загрузка файлов…"},
      {"too narrow for a bar and the whole status", bytesView(ru, 20 * MiB, 40 * MiB, 1.5 * MiB, 82), 55,
       " 50%  20MB / 40MB  1.5MB/s  1m22s left  Загрузка файл…"},
      {"too narrow for the status", bytesView(ru, 20 * MiB, 40 * MiB, 1.5 * MiB, 82), 40,
       " 50%  20MB / 40MB  1.5MB/s  1m22s left"},
      {"too narrow for the numbers", bytesView(ru, 20 * MiB, 40 * MiB, 1.5 * MiB, 82), 20, " 50%  20MB / 40MB…"},
      {"complete", bytesView(check, 100 * MiB, 100 * MiB, 4.0 * MiB, {}), 100,
       "[####################]  100%  100MB / 100MB  4MB/s  Checking files... (12 / 40)"},
  };
  for (const auto& c : cases) {
    std::string got = FormatProgressLine(c.view, c.columns);
    EXPECT_EQ(got, c.want) << c.name;
    // Measured in display columns, as bytes would overcount the Cyrillic text.
    EXPECT_LT(DisplayWidth(got), c.columns) << c.name << ": the last column stays free";
  }
}

TEST(ProgressText, TimeLeft) {
  struct Case {
    double seconds;
    std::string want;
  };
  // 7500 seconds are 2 hours and 300 seconds, hence 5 minutes; a negative time counts as zero.
  const Case cases[] = {{0.2, "1s left"}, {45, "45s left"}, {59.5, "1m00s left"}, {80, "1m20s left"},
                        {3599, "59m59s left"}, {7500, "2h05m left"}, {-3, "0s left"}};
  for (const auto& c : cases) EXPECT_EQ(FormatTimeLeft(c.seconds), c.want) << c.seconds;
}

}  // namespace
}  // namespace vxo::launcher
