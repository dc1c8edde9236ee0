// The player's figures on the status line, in both languages.
#include "updater/status_text.h"

#include <gtest/gtest.h>

namespace vxo::updater {
namespace {

constexpr double MiB = 1048576, GiB = 1073741824;

TEST(StatusText, FiguresInBothLanguages) {
  const i18n::Bundle texts = i18n::Load().value();
  const PlayerUnits en(&texts, "en"), ru(&texts, "ru");
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {en.Size(0), "0 B"},
      {ru.Size(0), "0 Б"},
      {en.Size(999), "999 B"},
      {en.Size(1023488), "0.98 MB"},  // 999.5 KB: the next unit, not "1000 KB"
      {ru.Size(1.2 * GiB), "1,20 ГБ"},
      {en.Rate(512), "512 B/s"},
      {ru.Rate(512), "512 Б/с"},
      {en.Rate(12.5 * MiB), "12.5 MB/s"},
      {ru.Rate(12.5 * MiB), "12,5 МБ/с"},
      {en.Rate(1023.99 * 1024), "1.00 MB/s"},
      // The time left: seconds, then steps of 5 s, minutes, hours and minutes.
      {en.TimeLeft(0.2), "1 sec left"},
      {en.TimeLeft(9), "9 sec left"},
      {en.TimeLeft(9.2), "10 sec left"},
      {en.TimeLeft(11), "15 sec left"},
      {en.TimeLeft(55), "55 sec left"},
      {en.TimeLeft(56), "1 min left"},
      {en.TimeLeft(89), "1 min left"},
      {en.TimeLeft(90), "2 min left"},
      {en.TimeLeft(3569), "59 min left"},
      {en.TimeLeft(3570), "1 h 0 min left"},
      {en.TimeLeft(5400), "1 h 30 min left"},
      {en.TimeLeft(2 * 86400), "48 h 0 min left"},
      {ru.TimeLeft(45), "осталось 45 сек"},
      {ru.TimeLeft(190), "осталось 3 мин"},
      {ru.TimeLeft(5400), "осталось 1 ч 30 мин"},
      // The figures of a line: the rate and the time left only when known.
      {en.Amounts(0, 3.4 * GiB, std::nullopt, std::nullopt), "0 B of 3.40 GB"},
      {en.Amounts(1.2 * GiB, 3.4 * GiB, 12.5 * MiB, std::nullopt), "1.20 GB of 3.40 GB · 12.5 MB/s"},
      {en.Amounts(1.2 * GiB, 3.4 * GiB, 12.5 * MiB, 190), "1.20 GB of 3.40 GB · 12.5 MB/s · 3 min left"},
      {en.Amounts(1.2 * GiB, 3.4 * GiB, std::nullopt, 40), "1.20 GB of 3.40 GB · 40 sec left"},
      {ru.Amounts(1.2 * GiB, 3.4 * GiB, 12.5 * MiB, 190), "1,20 ГБ из 3,40 ГБ · 12,5 МБ/с · осталось 3 мин"},
      // An engine without texts shows the message keys alone, with no figures.
      {PlayerUnits(nullptr, "en").Amounts(1, 2, 3, 4), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Whole status lines of a download as the player reads them, at its start, before the
// rate is steady, and later.
TEST(StatusText, DownloadLines) {
  const i18n::Bundle texts = i18n::Load().value();
  auto line = [&](const char* lang, int done, double bytes, std::optional<double> rate, std::optional<double> left) {
    PlayerUnits units(&texts, lang);
    return ComposeStatus(texts.T(lang, "download.progress", done, 404),
                         units.Amounts(static_cast<int64_t>(bytes), static_cast<int64_t>(3.4 * GiB), rate, left), "")
        .text;
  };
  EXPECT_EQ(line("en", 0, 0, std::nullopt, std::nullopt), "Downloading files... (0 / 404 completed) · 0 B of 3.40 GB");
  EXPECT_EQ(line("en", 12, 25 * MiB, 12.5 * MiB, std::nullopt),
            "Downloading files... (12 / 404 completed) · 25.0 MB of 3.40 GB · 12.5 MB/s");
  EXPECT_EQ(line("en", 147, 1.2 * GiB, 12.5 * MiB, 190),
            "Downloading files... (147 / 404 completed) · 1.20 GB of 3.40 GB · 12.5 MB/s · 3 min left");
  EXPECT_EQ(line("ru", 0, 0, std::nullopt, std::nullopt), "Загрузка файлов... (завершено 0 из 404) · 0 Б из 3,40 ГБ");
  EXPECT_EQ(line("ru", 147, 1.2 * GiB, 12.5 * MiB, 190),
            "Загрузка файлов... (завершено 147 из 404) · 1,20 ГБ из 3,40 ГБ · 12,5 МБ/с · осталось 3 мин");
}

}  // namespace
}  // namespace vxo::updater
