/*
 * Drives the reporter through a hand-run queue, so that each test decides when a flush happens and
 * can count how many were posted. One test covers merging, from several threads and from inside a
 * flush; the other covers lifetime.
 */
#include "app/reporter.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>
#include <vector>

namespace vxo::app {
namespace {

// An interface thread stand-in: posted closures wait in a queue until the test runs them.
struct Queue {
  std::mutex mu;
  std::deque<std::function<void()>> items;
  void post(std::function<void()> fn) {
    std::lock_guard lock(mu);
    items.push_back(std::move(fn));
  }
  // Runs closures until the queue is empty, including those posted by the closures themselves, and
  // returns how many ran.
  size_t runAll() {
    size_t n = 0;
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mu);
        if (items.empty()) return n;
        fn = std::move(items.front());
        items.pop_front();
      }
      // Run outside the lock, since the closure may call post, which takes the same mutex.
      fn();
      ++n;
    }
  }
};

TEST(CoalescingReporter, ManyReportsFromWorkersGiveFewFlushesAndTheLastTextWins) {
  Queue q;
  std::vector<ProgressUpdate> applied;
  auto r = std::make_shared<CoalescingReporter>([&](std::function<void()> fn) { q.post(std::move(fn)); },
                                                [&](const ProgressUpdate& u) { applied.push_back(u); });
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&r, w] {
      for (int i = 0; i < 250; ++i) r->Status("worker " + std::to_string(w) + " step " + std::to_string(i));
    });
  }
  for (auto& t : workers) t.join();
  // Sent after the joins, so it is certain to be the latest of the 1001 reports.
  r->Status("the last text");
  EXPECT_EQ(q.runAll(), 1u);  // however many reports, one flush was queued
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].status, "the last text");
  EXPECT_TRUE(applied[0].statusNew);
  EXPECT_FALSE(applied[0].progressNew);  // a status alone does not touch the bar

  r->Progress(0.25);
  r->Progress(0.5);
  // The second flush shows that the first one cleared the scheduled mark; 0.25 is overwritten by
  // 0.5 before it runs.
  EXPECT_EQ(q.runAll(), 1u);
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_FALSE(applied[1].statusNew);  // progress alone does not touch the label
  EXPECT_TRUE(applied[1].progressNew);
  EXPECT_EQ(applied[1].progress, 0.5);

  // A report that arrives while a flush runs schedules the next one.
  applied.clear();
  // Declared before it is made so that the apply closure can refer to it. The capture is by
  // reference, so the reporter does not own itself.
  std::shared_ptr<CoalescingReporter> again;
  again = std::make_shared<CoalescingReporter>([&](std::function<void()> fn) { q.post(std::move(fn)); },
                                                    [&](const ProgressUpdate& u) {
                                                      applied.push_back(u);
                                                      // Reports only on the first apply; without the
                                                      // condition each flush would queue another and
                                                      // runAll would not return.
                                                      if (applied.size() == 1) again->Status("during the flush");
                                                    });
  again->Status("first");
  // The first flush posts the second while runAll is still looping, so one call runs both.
  EXPECT_EQ(q.runAll(), 2u);
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_EQ(applied[1].status, "during the flush");
}

TEST(CoalescingReporter, AQueuedFlushKeepsTheReporterAlive) {
  Queue q;
  int applied = 0;
  std::weak_ptr<CoalescingReporter> watch;
  {
    auto r = std::make_shared<CoalescingReporter>([&](std::function<void()> fn) { q.post(std::move(fn)); },
                                                  [&](const ProgressUpdate&) { ++applied; });
    watch = r;
    r->Progress(1);
  }
  // The local pointer is gone, so the closure waiting in the queue holds the last reference.
  EXPECT_FALSE(watch.expired());
  q.runAll();
  EXPECT_EQ(applied, 1);
  // Running the closure also destroyed it, and the reporter with it.
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace vxo::app
