// The shared download rate: a lower bound on the time that bytes take (the rate is never
// exceeded by more than the bucket's tenth of a second), never an upper one.
#include "updater/rate_limit.h"

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "updater/test_site.h"
#include "updater/updater.h"

namespace vxo::updater {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Six workers taking 16 KB pieces of `total` bytes: how long it took.
std::chrono::duration<double> takeAll(RateLimit& limit, int64_t total, const Context& ctx = Context::Background()) {
  std::atomic<int64_t> left{total};
  const auto start = Clock::now();
  std::vector<std::jthread> workers;
  for (int w = 0; w < 6; ++w) {
    workers.emplace_back([&] {
      while (left.fetch_sub(16384) > 0) {
        if (!limit.Take(ctx, 16384)) return;
      }
    });
  }
  workers.clear();
  return Clock::now() - start;
}

TEST(RateLimit, SixWorkersTogetherKeepToTheRate) {
  RateLimit none;
  EXPECT_LT(takeAll(none, 64 << 20).count(), 5.0);  // no limit: no waiting at all

  // 3 MB at 2 MB/s: at least 1.5 s less the bucket's tenth of a second.
  RateLimit limit(2 << 20);
  EXPECT_GE(takeAll(limit, 3 << 20).count(), 1.4);
}

TEST(RateLimit, ChangesWhileWorkersWaitAndCancellation) {
  RateLimit limit(1 << 20);
  std::jthread faster([&] {
    std::this_thread::sleep_for(300ms);
    limit.Set(8 << 20);
  });
  // 2 MB: 0.3 s at 1 MB/s, then the rest at 8 MB/s, far below the 2 s of the first rate.
  const double took = takeAll(limit, 2 << 20).count();
  EXPECT_GE(took, 0.3);
  EXPECT_LT(took, 1.9);

  RateLimit slow(1024);
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  std::jthread stop([&] {
    std::this_thread::sleep_for(100ms);
    cancel();
  });
  auto r = slow.Take(ctx, 1 << 20);  // would take 1024 s
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), kCancelled)) << r.error().Message();
}

// An engine installing into an empty folder under a rate limit.
struct LimitedInstall : testing::Installer {
  vxo::testing::TempDir root;

  // The options of an install of `files`, published as version "1", at `rate`.
  Options For(const testing::Files& files, int64_t rate) {
    Options o = testing::InstallOf(root.path(), site.Publish("1", files));
    o.DownloadParallelism = 6;
    o.Limit = std::make_shared<RateLimit>(rate);
    return o;
  }
};

// The engine's downloads go through the limit: a 600 KB install at 1 MB/s takes at
// least half a second, over six workers.
TEST(RateLimit, UpdatesTakeTheirDownloadsThroughIt) {
  LimitedInstall h;
  testing::Files files;
  for (int i = 0; i < 6; ++i) files["Data/f" + std::to_string(i) + ".pak"] = std::string(100 << 10, char('a' + i));
  Options o = h.For(files, 1 << 20);
  const auto start = Clock::now();
  RunResult r = h.engine.Run(Context::Background(), nullptr, o);
  const std::chrono::duration<double> took = Clock::now() - start;
  ASSERT_FALSE(r.Err) << r.Err->Message();
  EXPECT_EQ(testing::ReadTree(h.root.path()), files);
  EXPECT_GE(took.count(), 0.45);
}

// Six downloads at once under 2 MB/s, counted where the bytes leave the server: once
// the connections' buffers have filled, no 10 s stretch carries more than 21 MB. (The
// loopback buffers take about 3 MB per connection at once, and hold the last ones until
// the end: 51 MB give a steady stretch of about 15 s.)
TEST(RateLimit, SixDownloadsKeepToTheRateAsTheServerCountsIt) {
  constexpr int64_t kRate = 2'000'000;
  LimitedInstall h;
  testing::Files files;
  std::mt19937_64 rng(3);
  for (int i = 0; i < 6; ++i) {
    std::string content(8'500'000, '\0');
    for (char& c : content) c = static_cast<char>(rng());
    files["Data/f" + std::to_string(i) + ".pak"] = std::move(content);
  }
  Options o = h.For(files, kRate);

  // The count is read between two clock readings, so that a sampler held up by a busy
  // machine cannot make a window look faster or slower than the line was.
  struct Sample {
    double before;
    long long sent;
    double after;
  };
  std::vector<Sample> samples;
  std::atomic<bool> done{false};
  RunResult r;
  std::jthread run([&] {
    r = h.engine.Run(Context::Background(), nullptr, o);
    done = true;
  });
  const auto start = Clock::now();
  while (!done) {
    Sample sample;
    sample.before = std::chrono::duration<double>(Clock::now() - start).count();
    sample.sent = h.site.server.BodyBytesSent();
    sample.after = std::chrono::duration<double>(Clock::now() - start).count();
    samples.push_back(sample);
    std::this_thread::sleep_for(100ms);
  }
  run.join();
  ASSERT_FALSE(r.Err) << r.Err->Message();
  EXPECT_EQ(testing::ReadTree(h.root.path()), files);
  // Windows from 2 s on (the buffers fill at once) that end 2 s before the last byte left.
  const double lastSend =
      std::ranges::find_if(samples, [&](const Sample& s) { return s.sent == samples.back().sent; })->before;
  int windows = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const Sample& from = samples[i];
    if (from.before < 2) continue;
    auto to = std::ranges::find_if(samples, [&](const Sample& s) { return s.before >= from.before + 10; });
    if (to == samples.end() || to->before > lastSend - 2) break;
    const double bytes = static_cast<double>(to->sent - from.sent);
    // Never more than 8% over, even over the longest the window can have lasted (the
    // server counts what it hands its sockets, and the six connections' buffers may still
    // grow during the window). Under it, a busy machine (the other tests, the sanitizers)
    // may keep the workers from taking all the rate allows; far under, even over the
    // shortest the window can have lasted, would be a limit that holds the line back.
    EXPECT_LE(bytes / (to->after - from.before), kRate * 1.08) << "from " << from.before << " s to " << to->after << " s";
    EXPECT_GE(bytes / (to->before - from.after), kRate * 0.8) << "from " << from.after << " s to " << to->before << " s";
    ++windows;
  }
  EXPECT_GT(windows, 0) << "the transfer was too short to measure; it ended sending at " << lastSend << " s";
}

}  // namespace
}  // namespace vxo::updater
