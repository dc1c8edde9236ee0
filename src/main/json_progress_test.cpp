/*
 * Checks the JSON events that JsonProgress prints, with a clock stepped by hand and a writer that
 * parses each line back instead of printing it. The fixture collects the parsed lines in order,
 * and its filter picks out the progress events of one phase. One test drives reports through three
 * phases to check the throttling, the rate and the time left; the other checks that a repeated
 * status is printed once and that the result event comes last with its exact fields.
 */
#include "main/json_progress.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "updater/reason.h"

namespace vxo::launcher {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;
using Phase = updater::Amounts::Phase;
using Clock = JsonProgress::Clock;

// Each printed line parsed; a line that is not one JSON object fails the test.
struct Fixture {
  // Declared before `out`, whose callbacks reach `events` and `now` through `this`.
  std::vector<json> events;
  Clock::time_point now{};
  JsonProgress out{[this](const std::string& s) {
                     ASSERT_TRUE(s.ends_with("\n"));
                     ASSERT_EQ(s.find('\n'), s.size() - 1) << s;
                     // With exceptions off, bad JSON gives a discarded value, which is not an
                     // object. A failed ASSERT leaves only this callback: the line is not stored
                     // and the test goes on.
                     json j = json::parse(s, nullptr, false);
                     ASSERT_TRUE(j.is_object()) << s;
                     events.push_back(j);
                   },
                   [this] { return now; }};

  std::vector<json> progress(const std::string& phase) const {
    std::vector<json> out;
    for (const json& e : events) {
      if (e["event"] == "progress" && e["phase"] == phase) out.push_back(e);
    }
    return out;
  }
};

TEST(JsonProgress, TenAPhaseASecondWithItsFirstAndLast) {
  Fixture f;
  f.out.Report({Phase::Delete, 1, 3, 0, 0});
  f.now += 10ms;
  f.out.Report({Phase::Delete, 2, 3, 0, 0});  // throttled, but the last of its phase
  // One report a millisecond. Integer division keeps the files below 40 until ms = 1000, so only
  // the last report completes the phase; at ms = 500 it stands at 20 files and 2000 bytes.
  for (int ms = 0; ms <= 1000; ++ms) {
    f.now = Clock::time_point(1s + std::chrono::milliseconds(ms));
    f.out.Report({Phase::Check, ms * 40 / 1000, 40, ms * 4, 4000});
  }
  f.out.Report({Phase::Check, 39, 40, 3996, 4000});  // a task that reports late
  f.now += 50ms;
  f.out.Report({Phase::Download, 0, 2, 0, 100});
  f.now += 1500ms;
  f.out.Report({Phase::Download, 0, 2, 50, 100});
  f.now += 50ms;
  f.out.Report({Phase::Download, 1, 2, 60, 100});  // throttled, but the last before the end
  updater::RunResult r;
  r.Version = "7";
  f.out.Finish(r);

  auto deleted = f.progress("delete");
  ASSERT_EQ(deleted.size(), 2u);
  EXPECT_EQ(deleted[1]["files"], 2);
  EXPECT_EQ(deleted[1]["totalFiles"], 3);

  auto checked = f.progress("check");
  ASSERT_EQ(checked.size(), 11u);  // at 0, 100, ... 900 ms and the end at 1000 ms
  // ordered_json compares the order of keys too, so this also pins the order of the fields.
  EXPECT_EQ(checked[0], json::parse(R"({"event":"progress","phase":"check","files":0,"totalFiles":40,
      "bytes":0,"totalBytes":4000,"rate":null,"secondsLeft":null})"));
  EXPECT_EQ(checked[5]["bytes"], 2000);
  EXPECT_TRUE(checked[5]["rate"].is_null()) << "not a second of samples yet";
  EXPECT_EQ(checked[10]["files"], 40);
  EXPECT_EQ(checked[10]["bytes"], 4000);
  EXPECT_EQ(checked[10]["rate"], 4000);
  EXPECT_TRUE(checked[10]["secondsLeft"].is_null()) << "nothing left";

  auto downloaded = f.progress("download");
  ASSERT_EQ(downloaded.size(), 3u);
  EXPECT_EQ(downloaded[1]["rate"], 33);  // 50 bytes in 1.5 s
  // 50 bytes left at 33.3 a second take 1.5 s, reported as 2.
  EXPECT_EQ(downloaded[1]["secondsLeft"], 2);
  EXPECT_EQ(downloaded[2]["bytes"], 60) << "the end prints the last amounts";
  EXPECT_EQ(f.events.back()["event"], "result");
}

TEST(JsonProgress, StatusesOnceAndTheResult) {
  Fixture f;
  f.out.Status("Checking files... (1 / 2)");
  f.out.Status("Checking files... (1 / 2)");
  // The engine's line with the player's figures: the events carry the counts alone.
  f.out.PhaseStatus("Checking files... (1 / 2) · 512 B of 2.00 KB", "Checking files... (1 / 2)");
  f.out.Status("Проверка файлов... (2 / 2)");
  // 0xFF is never valid in UTF-8, and nlohmann's dump throws on it by default; the event must
  // carry U+FFFD in its place.
  f.out.Status("bad \xff byte");
  updater::RunResult r;
  r.Version = "6";
  r.Checked = 2;
  r.Downloaded = 1;
  r.Deleted = 3;
  r.BytesDownloaded = 4096;
  r.Message = "Не удалось проверить файлы!";
  r.Err = Error("connection refused");
  r.Reason = updater::Reason::Network;
  r.Duration = 1500ms;
  f.out.FinalStatus("Failed to check files!");  // the engine's words: the result's are said
  EXPECT_FALSE(f.out.Finish(r)) << "nothing for people on stdout";

  ASSERT_EQ(f.events.size(), 5u);
  // The j delimiter is needed: the `)"` in the text would end a plain raw string.
  EXPECT_EQ(f.events[0], json::parse(R"j({"event":"status","text":"Checking files... (1 / 2)"})j"));
  EXPECT_EQ(f.events[1]["text"], "Проверка файлов... (2 / 2)");
  EXPECT_EQ(f.events[2]["text"], "bad \xEF\xBF\xBD byte");
  json want = {{"event", "result"},       {"ok", false},
               {"version", "6"},          {"versionChanged", false},
               {"checked", 2},            {"downloaded", 1},
               {"deleted", 3},            {"bytesDownloaded", 4096},
               {"reason", "network"},     {"hint", updater::Hint(updater::Reason::Network)},
               {"message", r.Message},    {"error", "connection refused"},
               {"seconds", 1.5}};
  EXPECT_EQ(f.events[3], json::parse(R"j({"event":"status","text":"Не удалось проверить файлы!"})j"));
  EXPECT_EQ(f.events[4], want);
  // An empty hint would match on both sides above and prove nothing.
  EXPECT_NE(updater::Hint(updater::Reason::Network), "");
}

}  // namespace
}  // namespace vxo::launcher
