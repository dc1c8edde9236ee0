// What a run shows while it works: the bar follows the bytes of the check and the
// download, and the status line carries the bytes, the rate and the time left.
#include <memory>
#include <mutex>
#include <regex>

#include <gtest/gtest.h>

#include "updater/test_site.h"
#include "updater/updater.h"

namespace vxo::updater {
namespace {

using namespace std::chrono_literals;
using testing::Files;

// Every Progress with the amounts reported just before it, and every status.
class Recorder : public Reporter {
 public:
  struct Step {
    double fraction;
    Amounts amounts;
  };
  struct Line {
    std::string text, counts;
  };
  void Progress(double f) override {
    std::lock_guard lock(mu);
    steps.push_back({f, last});
  }
  void Status(const std::string& s) override {
    std::lock_guard lock(mu);
    lines.push_back({s, ""});
  }
  void Report(const Amounts& a) override {
    std::lock_guard lock(mu);
    last = a;
  }
  void PhaseStatus(const std::string& text, const std::string& counts) override {
    std::lock_guard lock(mu);
    lines.push_back({text, counts});
  }
  // The first Progress of `phase` reported once its bytes reached `bytes`.
  std::optional<Step> FirstFrom(Amounts::Phase phase, int64_t bytes) {
    std::lock_guard lock(mu);
    for (const Step& s : steps) {
      if (s.amounts.phase == phase && s.amounts.bytes >= bytes) return s;
    }
    return std::nullopt;
  }
  std::mutex mu;
  Amounts last;
  std::vector<Step> steps;
  std::vector<Line> lines;
};

TEST(Progress, TheBarFollowsTheBytesNotTheFiles) {
  // Twenty small files, then (in published order) one that holds nearly all the bytes.
  constexpr int64_t kSmall = 1024, kBig = 4 << 20;
  Files files;
  for (int i = 0; i < 20; ++i) files[Sprintf("s/%02d.pak", i)] = std::string(kSmall, static_cast<char>('a' + i));
  std::string big(kBig, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 2654435761u >> 24);
  files["z.pak"] = big;
  testing::Installer h;
  vxo::testing::TempDir root;
  auto v = h.site.Publish("1", files);
  Options o = testing::InstallOf(root.path(), v);
  o.HashParallelism = o.DownloadParallelism = 1;  // one worker: the reports come in order
  const int64_t total = 20 * kSmall + kBig, half = 20 * kSmall + kBig / 2;

  Recorder install;
  RunResult r = h.engine.Run(Context::Background(), &install, o);
  ASSERT_FALSE(r.Err) << r.Err->Message();
  o.CurrentVersion = "1";
  o.FullCheck = true;
  Recorder check;
  RunResult again = h.engine.Run(Context::Background(), &check, o);
  ASSERT_FALSE(again.Err) << again.Err->Message();

  // Half of the large file installed, or hashed: half the bar, though 20 of 21 files are done.
  for (auto [name, rec, phase] : {std::tuple{"download", &install, Amounts::Phase::Download},
                                  std::tuple{"check", &check, Amounts::Phase::Check}}) {
    SCOPED_TRACE(name);
    auto step = rec->FirstFrom(phase, half);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->amounts.files, 20);
    EXPECT_EQ(step->amounts.totalBytes, total);
    EXPECT_NEAR(step->fraction, static_cast<double>(half) / static_cast<double>(total), 0.002);
    // The bar moves in thousandths, never backwards in a run without failures, and ends full.
    std::lock_guard lock(rec->mu);
    EXPECT_LT(rec->steps.size(), 2 * 1000u + 10);
    for (size_t i = 1; i < rec->steps.size(); ++i) {
      if (rec->steps[i].amounts.phase == rec->steps[i - 1].amounts.phase) {
        EXPECT_GE(rec->steps[i].fraction, rec->steps[i - 1].fraction) << i;
      }
    }
    EXPECT_EQ(rec->steps.back().fraction, 1.0);
  }
}

TEST(Progress, TheStatusLineOfOneLargeDownload) {
  testing::Installer h;
  h.engine.timing.statusTick = 50ms;
  h.engine.timing.speedTick = 300ms;
  h.engine.timing.rateSpan = 1000ms;
  h.engine.timing.steadyAfter = 800ms;
  vxo::testing::TempDir root;
  auto v = h.site.Publish("1", {{"big.pak", std::string(3 << 20, 'x')}});
  Options o = testing::InstallOf(root.path(), v);
  o.Limit = std::make_shared<RateLimit>(1 << 20);  // a slow line: about three seconds
  Recorder rec;
  RunResult r = h.engine.Run(Context::Background(), &rec, o);
  ASSERT_FALSE(r.Err) << r.Err->Message();

  const std::string counts = "Downloading files... (0 / 1 completed)";
  const std::regex withRate(R"(Downloading files\.\.\. \(0 / 1 completed\) · [0-9.]+ (KB|MB) of 3\.00 MB · [0-9.]+ (KB|MB)/s)");
  const std::regex withTimeLeft(
      R"(Downloading files\.\.\. \(0 / 1 completed\) · [0-9.]+ (KB|MB) of 3\.00 MB · [0-9.]+ (KB|MB)/s · \d sec left)");
  std::vector<std::string> shown;
  size_t start = 0, rated = 0, timed = 0, succeeded = 0;
  for (const auto& line : rec.lines) {
    if (line.text.starts_with(counts)) {
      // Outputs with figures of their own get the counts alone.
      EXPECT_EQ(line.counts, counts) << line.text;
      if (!start) {
        EXPECT_EQ(line.text, counts + " · 0 B of 3.00 MB");
        start = shown.size() + 1;
      }
      if (std::regex_match(line.text, withRate) && !rated) rated = shown.size() + 1;
      if (std::regex_match(line.text, withTimeLeft) && !timed) timed = shown.size() + 1;
    }
    if (line.text == "Download completed successfully.") succeeded = shown.size() + 1;
    shown.push_back(line.text);
  }
  std::string all;
  for (const auto& s : shown) all += s + "\n";
  // At the start the bytes alone; the rate once it covers a moment; the time left once the
  // rate is steady; then the end of the phase.
  EXPECT_GT(start, 0u) << all;
  EXPECT_GT(rated, start) << all;
  EXPECT_GT(timed, rated) << all;
  EXPECT_GT(succeeded, timed) << all;
}

}  // namespace
}  // namespace vxo::updater
