// The shared download rate: a lower bound on the time that bytes take (the rate is never
// exceeded by more than the bucket's tenth of a second), never an upper one.
#include "updater/rate_limit.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "i18n/i18n.h"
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

// The engine's downloads go through the limit: a 600 KB install at 1 MB/s takes at
// least half a second, over six workers.
TEST(RateLimit, UpdatesTakeTheirDownloadsThroughIt) {
  testing::Site site;
  auto client = site.Client();
  i18n::Bundle texts = i18n::Load().value();
  Engine engine{*client, site.log, &texts};
  vxo::testing::TempDir root;
  testing::Files files;
  for (int i = 0; i < 6; ++i) files["Data/f" + std::to_string(i) + ".pak"] = std::string(100 << 10, char('a' + i));
  auto v = site.Publish("1", files);
  Options o;
  o.Root = root.path();
  o.Entry = {"en", true, "", {v}};
  o.Target = v;
  o.Limit = std::make_shared<RateLimit>(1 << 20);
  const auto start = Clock::now();
  RunResult r = engine.Run(Context::Background(), nullptr, o);
  const std::chrono::duration<double> took = Clock::now() - start;
  ASSERT_FALSE(r.Err) << r.Err->Message();
  EXPECT_EQ(testing::ReadTree(root.path()), files);
  EXPECT_GE(took.count(), 0.45);
}

}  // namespace
}  // namespace vxo::updater
