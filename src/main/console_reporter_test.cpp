#include "main/console_reporter.h"

#include <gtest/gtest.h>

namespace vxo::launcher {
namespace {

using namespace std::chrono_literals;
using Phase = updater::Amounts::Phase;

// What a redirected run prints, status by status, on a stepped clock.
struct Fixture {
  std::string out;
  ConsoleReporter::Clock::time_point now{};
  ConsoleReporter r{[this](const std::string& s) { out += s; }, [this] { return now; }};
  void at(std::chrono::milliseconds t) { now = ConsoleReporter::Clock::time_point(t); }
};

TEST(ConsoleReporter, OneStatusALineWithProgressAtMostOnceASecond) {
  Fixture f;
  f.r.Status("Fetching the file list...");
  // The check phase: a status with figures every 250 ms.
  f.r.Report({Phase::Check, 0, 40, 0, 4000});
  for (int i = 0; i <= 6; ++i) {
    f.at(std::chrono::milliseconds(250 * i));
    f.r.PhaseStatus("Checking files... (" + std::to_string(5 * i) + " / 40) · figures", "counts");
  }
  f.r.Report({Phase::Check, 40, 40, 4000, 4000});
  f.at(1600ms);
  f.r.Status("Checking files succeeded");  // after the latest progress held back
  f.r.Status("Checking files succeeded");  // a repeat
  // The delete phase's counts come as plain statuses while files are left.
  f.at(5s);
  f.r.Status("Deleting files... (0 / 2)");
  f.r.Report({Phase::Delete, 1, 2, 0, 0});
  f.r.Status("Deleting files... (1 / 2)");
  f.r.Report({Phase::Delete, 2, 2, 0, 0});
  f.r.Status("Deleting files... (2 / 2)");
  f.r.Notice("could not reach the update server; trying again in 3 s (attempt 2 of 4)");
  f.r.Report({Phase::Download, 0, 1, 0, 10});
  f.at(9s);
  f.r.PhaseStatus("Downloading files... (0 / 1 completed)", "counts");
  f.at(9500ms);
  f.r.PhaseStatus("Downloading files... (0 / 1 completed) · 5 B of 10 B", "counts");
  f.r.FinalStatus("Failed to check files!");  // the summary says it
  EXPECT_TRUE(f.r.Finish({}));                // prints what was held back
  EXPECT_EQ(f.out,
            "Fetching the file list...\n"
            "Checking files... (20 / 40) · figures\n"
            "Checking files... (30 / 40) · figures\n"
            "Checking files succeeded\n"
            "Deleting files... (0 / 2)\n"
            "Deleting files... (1 / 2)\n"
            "Deleting files... (2 / 2)\n"
            "could not reach the update server; trying again in 3 s (attempt 2 of 4)\n"
            "Downloading files... (0 / 1 completed)\n"
            "Downloading files... (0 / 1 completed) · 5 B of 10 B\n");
  EXPECT_EQ(f.out.find('\r'), std::string::npos);
}

TEST(ConsoleReporter, ARunThatShowedNothingSaysSo) {
  Fixture f;
  f.r.FinalStatus("Files are already up to date (version 7)");
  EXPECT_FALSE(f.r.Finish({}));
  EXPECT_EQ(f.out, "");
}

}  // namespace
}  // namespace vxo::launcher
