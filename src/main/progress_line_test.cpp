#include "main/progress_line.h"

#include <atomic>
#include <regex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "logging/logger.h"
#include "main/terminal.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace vxo::launcher {
namespace {

using namespace std::chrono_literals;
using Phase = updater::Amounts::Phase;
using Clock = ProgressLine::Clock;
constexpr int64_t MiB = 1 << 20;

// A line writing to a text, on a stepped clock, 60 columns wide.
struct Fixture {
  std::string out;
  int writes = 0;
  Clock::time_point now{};
  size_t columns = 60;
  ProgressLine line{{.write = [this](const std::string& s) { out += s, ++writes; },
                     .now = [this] { return now; },
                     .columns = [this] { return columns; }}};
};

// The log's stamps ("[12:00:01.250] ") as "[T] ".
std::string unstamped(const std::string& text) {
  static const std::regex stamp(R"(\[\d\d:\d\d:\d\d\.\d\d\d\] )");
  return std::regex_replace(text, stamp, "[T] ");
}

TEST(ProgressLine, DrawsAtMostTenTimesASecond) {
  Fixture f;
  f.columns = 100;
  f.line.Status("Checking files... (0 / 40)");
  for (int ms = 0; ms < 1000; ++ms) {
    f.now = Clock::time_point(std::chrono::milliseconds(ms));
    f.line.Report({Phase::Check, ms / 25, 40, ms * MiB / 10, 100 * MiB});
  }
  EXPECT_EQ(f.writes, 10);
  f.line.Status("Checking files... (40 / 40)");  // within 100 ms of the last drawing: held back ...
  EXPECT_EQ(f.writes, 10);
  EXPECT_TRUE(f.line.Finish({}));                // ... until the end draws the last state and ends the line
  EXPECT_EQ(f.writes, 12);
  EXPECT_TRUE(f.out.ends_with("  Checking files... (40 / 40)\n")) << f.out;
  f.line.Status("late");
  f.line.FinalStatus("Files are already up to date (version 7)");
  EXPECT_EQ(f.writes, 12) << "nothing after the end";
}

TEST(ProgressLine, ShowsAmountsAndPadsByDisplayWidth) {
  Fixture f;
  auto step = [&](auto call) {
    f.out.clear();
    f.now += 1s;
    call();
    return f.out;
  };
  EXPECT_EQ(step([&] { f.line.Status("Получение списка файлов версии 7"); }), "\rПолучение списка файлов версии 7");
  EXPECT_EQ(step([&] { f.line.Status("Готово"); }), "\rГотово" + std::string(26, ' '));
  EXPECT_EQ(step([&] { f.line.Report({Phase::Download, 0, 4, 0, 8 * MiB}); }),
            "\r[....................]    0%  0B / 8MB  Готово");
  EXPECT_EQ(step([&] { f.line.Report({Phase::Download, 1, 4, 2 * MiB, 8 * MiB}); }),
            "\r[####............]   25%  2MB / 8MB  2MB/s  3s left  Готово");
  // The rate is over the last seconds: nothing more arrived, so it falls and the time left grows.
  EXPECT_EQ(step([&] { f.line.Status("Загрузка файлов... (завершено 1 из 4)"); }),
            "\r[##........]   25%  2MB / 8MB  1MB/s  6s left  Загрузка фа…");
  // The engine's line with the player's figures: the line keeps its own and the counts.
  EXPECT_EQ(step([&] {
              f.line.PhaseStatus("Загрузка файлов... (завершено 1 из 4) · 2,00 МБ из 8,00 МБ",
                                 "Загрузка файлов... (завершено 1 из 4)");
            }),
            "");
}

TEST(ProgressLine, HeldFromClearToRedraw) {
  Fixture f;
  f.line.Status("Checking files... (1 / 2)");
  f.line.Clear();
  f.line.Clear();  // two records at once (two loggers)
  f.now += 1s;
  f.line.Status("Checking files... (2 / 2)");
  f.line.Redraw();
  EXPECT_EQ(f.out, "\rChecking files... (1 / 2)\r" + std::string(25, ' ') + "\r") << "held until the last Redraw";
  f.line.Finish({});  // while a record is being written: the end waits for it
  f.line.Redraw();
  EXPECT_EQ(f.out, "\rChecking files... (1 / 2)\r" + std::string(25, ' ') + "\r\rChecking files... (2 / 2)\n");
  f.line.Clear();  // after the end the line stays
  f.line.Redraw();
  EXPECT_EQ(f.writes, 4);
}

// The line and the log share stderr here, as they share a terminal in use.
void writeStderr(const std::string& s) { (void)platform::WriteAll(platform::StandardError(), s); }

TEST(ProgressLine, StepsAsideForTheLogOnTheSameTerminal) {
  testing::CaptureFd err(kStderr);
  Clock::time_point now{};
  logging::Logger log = logging::Logger::New("", "", true);
  {
    ProgressLine line({.write = writeStderr, .now = [&] { return now; }, .columns = [] { return size_t(40); },
                       .guardLog = true});
    line.Status("Checking files... (1 / 2)");
    log.Warn("slow disk", "path", "a.pak");
    now += 1s;
    line.Status("Checking files... (2 / 2)");
    line.Finish({});
    log.Info("after the end");
  }
  log.Info("after the line");
  EXPECT_EQ(unstamped(err.Finish()), "\rChecking files... (1 / 2)\r" + std::string(25, ' ') +
                                         "\r[T] WARN: slow disk path=a.pak\n"
                                         "\rChecking files... (1 / 2)\rChecking files... (2 / 2)\n"
                                         "[T] after the end\n[T] after the line\n");
}

// A line of its own (a fetch tried again) lands above the progress, which is drawn again
// below it; the run's final message is left to the summary.
TEST(ProgressLine, ANoticeStepsInAboveTheLine) {
  Fixture f;
  f.line.Notice("before anything");
  f.line.Status("Fetching the file list...");
  f.line.Notice("could not reach the update server; trying again in 1 s (attempt 2 of 4)");
  f.line.FinalStatus("Failed to check files!");
  EXPECT_TRUE(f.line.Finish({}));
  EXPECT_EQ(f.out, "before anything\n\rFetching the file list..."
                   "\r" + std::string(25, ' ') + "\r"
                   "could not reach the update server; trying again in 1 s (attempt 2 of 4)\n"
                   "\rFetching the file list...\n");

  Fixture quiet;
  EXPECT_FALSE(quiet.line.Finish({})) << "nothing shown, nothing to end";
  EXPECT_EQ(quiet.out, "");
}

TEST(ProgressLine, RecordsNeverLandInsideTheLineWhileTasksReport) {
  testing::CaptureFd err(kStderr);
  logging::Logger log = logging::Logger::New("", "", true);
  {
    // A clock that leaps with every reading: no drawing is held back by the rate limit.
    std::atomic<int> ticks{0};
    // A slow terminal: after clearing the line, time enough for the tasks to draw
    // again if nothing held them.
    auto slowWrite = [](const std::string& s) {
      writeStderr(s);
      if (s.starts_with("\r ")) std::this_thread::sleep_for(2ms);
    };
    ProgressLine line({.write = slowWrite,
                       .now = [&] { return Clock::time_point(std::chrono::seconds(ticks.fetch_add(1))); },
                       .columns = [] { return size_t(70); },
                       .guardLog = true});
    std::atomic<int64_t> bytes{0};
    std::vector<std::jthread> tasks;
    for (int t = 0; t < 4; ++t) {
      tasks.emplace_back([&] {
        for (int i = 0; i < 3000; ++i) {
          line.Report({Phase::Download, 0, 4, bytes.fetch_add(1024) + 1024, 12288 * 1024});
          if (i % 500 == 0) line.Status("Downloading files... (" + std::to_string(i) + ")");
        }
      });
    }
    tasks.emplace_back([&] {
      for (int i = 0; i < 100; ++i) log.Warn("retrying", "try", i);
    });
  }
  std::string text = err.Finish();
  ASSERT_EQ(testing::Count(text, "WARN: retrying"), 100);
  // Each record is whole, at the start of a line: after the line's clearing "\r" or
  // after the previous record.
  const size_t stampWidth = 15;  // "[hh:mm:ss.mmm] "
  for (size_t at = text.find("WARN: retrying"); at != std::string::npos; at = text.find("WARN: retrying", at + 1)) {
    ASSERT_GE(at, stampWidth);
    size_t start = at - stampWidth, end = text.find('\n', at);
    std::string around = text.substr(start >= 40 ? start - 40 : 0, 120);
    ASSERT_EQ(text[start], '[') << around;
    ASSERT_TRUE(start == 0 || text[start - 1] == '\r' || text[start - 1] == '\n') << around;
    ASSERT_NE(end, std::string::npos);
    ASSERT_EQ(text.substr(start, end - start).find('\r'), std::string::npos) << around;
  }
}

}  // namespace
}  // namespace vxo::launcher
