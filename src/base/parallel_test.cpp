/*
 * Exercises the worker pool with real threads: index coverage, the thread ceiling and the ways a
 * run can stop early. Callbacks run concurrently, so what they record is atomic or guarded by a
 * mutex. Two of the stop tests offer 100 items and expect fewer to have started, which shows that
 * the stop prevents further indexes.
 */
#include "base/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

namespace vxo {
namespace {

using namespace std::chrono_literals;

TEST(ParallelFor, EveryIndexOnceOnAtMostThatManyWorkers) {
  // The third value is the ceiling min(max(workers, 1), count): 4 workers for 2 items allow 2
  // threads, and 0 workers still allow 1.
  for (auto [workers, count, threadsUsed] : {std::tuple{4, 2, 2}, {2, 50, 2}, {0, 3, 1}}) {
    std::mutex mu;
    std::set<std::thread::id> threads;
    std::vector<int> seen(static_cast<size_t>(count));
    auto r = ParallelFor(Context::Background(), workers, static_cast<size_t>(count), [&](const Context&, size_t i) {
      std::lock_guard lock(mu);
      threads.insert(std::this_thread::get_id());
      ++seen[i];
      return Result<void>{};
    });
    ASSERT_TRUE(r);
    // Only an upper bound can be checked, because one quick worker may take several items before
    // another gets any.
    EXPECT_LE(threads.size(), static_cast<size_t>(threadsUsed)) << workers << " workers, " << count << " items";
    // Counting the entries equal to 1 catches skipped and repeated indexes alike.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), count);
  }
  EXPECT_TRUE(ParallelFor(Context::Background(), 4, 0, [](const Context&, size_t) -> Result<void> {
    ADD_FAILURE() << "called with no items";
    return {};
  }));
}

TEST(ParallelFor, FirstFailureCancelsTheRestAndIsReturned) {
  std::atomic<int> started{0};
  std::atomic<bool> sawCancel{false};
  auto r = ParallelFor(Context::Background(), 2, 100, [&](const Context& pool, size_t i) -> Result<void> {
    started.fetch_add(1);
    if (i == 0) {
      while (started.load() < 2) std::this_thread::yield();  // the other worker holds item 1
      return Fail(Error("item 0 failed"));
    }
    if (pool.Wait(2s)) sawCancel = true;  // a running item sees the pool end
    return {};
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "item 0 failed");
  EXPECT_TRUE(sawCancel.load());
  EXPECT_LT(started.load(), 100);  // no new item starts after the failure
}

TEST(ParallelFor, ThrownExceptionReachesTheCaller) {
  std::atomic<int> started{0};
  EXPECT_THROW(
      {
        auto r = ParallelFor(Context::Background(), 2, 100, [&](const Context&, size_t i) -> Result<void> {
          started.fetch_add(1);
          if (i == 1) throw std::runtime_error("boom");
          // The delay keeps the other worker from running through the remaining items before the
          // exception has cancelled the pool.
          std::this_thread::sleep_for(5ms);
          return {};
        });
        (void)r;
      },
      std::runtime_error);
  EXPECT_LT(started.load(), 100);
}

TEST(ParallelFor, CallerCancellationIsTheResult) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  auto r = ParallelFor(ctx, 2, 100, [&, cancel = cancel](const Context&, size_t i) -> Result<void> {
    if (i == 3) cancel();
    return {};
  });
  // Every item returns success, so the error can come only from the caller's context.
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), kCancelled));
}

}  // namespace
}  // namespace vxo
