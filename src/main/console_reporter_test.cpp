/*
 * Drives ConsoleReporter with a stepped clock and a string in place of stdout, so the exact output
 * can be compared.
 */
#include "main/console_reporter.h"

#include <gtest/gtest.h>

namespace vxo::launcher {
namespace {

using namespace std::chrono_literals;

TEST(ConsoleReporter, ThrottlesRepeatsAndPads) {
  std::string out;
  ConsoleReporter::Clock::time_point now{};
  ConsoleReporter r([&](const std::string& s) { out += s; }, [&] { return now; });
  r.Status("Checking files... (1 / 10)");
  now += 50ms;
  r.Status("Checking files... (2 / 10)");  // within 100 ms: dropped
  now += 100ms;
  r.Status("Checking files... (3 / 10)");
  now += 200ms;
  r.Status("Checking files... (3 / 10)");  // the same text: dropped
  // The last print was at 150 ms and the clock stands at 350, so this one passes; 26 columns less
  // 5 leave 21 spaces.
  r.Status("Done.");
  r.Progress(0.5);  // progress is not shown
  EXPECT_EQ(out, "\rChecking files... (1 / 10)\rChecking files... (3 / 10)\rDone." + std::string(21, ' '));
}

TEST(ConsoleReporter, PadsByDisplayWidth) {
  std::string out;
  ConsoleReporter::Clock::time_point now{};
  // Each reading moves the clock a second on, so the time limit never drops a status here and only
  // the padding matters: 27 - 6 = 21, then 6 - 3 = 3.
  ConsoleReporter r([&](const std::string& s) { out += s; }, [&] { return now += 1s; });
  r.Status("Проверка файлов... (1 / 10)");  // 27 columns in 41 bytes
  r.Status("Готово");                        // 6 columns
  r.Status("abc");
  EXPECT_EQ(out, "\rПроверка файлов... (1 / 10)\rГотово" + std::string(21, ' ') + "\rabc" + std::string(3, ' '));
}

}  // namespace
}  // namespace vxo::launcher
