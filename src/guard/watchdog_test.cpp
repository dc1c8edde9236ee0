/*
 * Runs the watchdog with short times against a fake interface thread that can be frozen on demand.
 * Heartbeats go through FakeUI's queue and run on its thread, while stalls and recoveries are
 * reported on the runner thread, so one mutex guards the results of both. The runner is joined
 * before the final checks.
 */
#include "guard/watchdog.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "guard/stack.h"

namespace vxo::guard {
namespace {

using namespace std::chrono_literals;

// A stand-in interface thread: runs posted closures unless told to freeze.
class FakeUI {
 public:
  FakeUI()
      : thread_([this] {
          ThreadRegistration reg("ui thread");
          std::unique_lock lock(mu_);
          while (!quit_) {
            if (frozen_) {
              // The mutex is released during the busy step so that Post and Freeze can get in;
              // heartbeats pile up in the queue meanwhile.
              lock.unlock();
              busyInAFrozenHandler();
              lock.lock();
              continue;
            }
            while (!queue_.empty()) {
              auto fn = std::move(queue_.front());
              queue_.pop_front();
              // Closures run without the mutex, so one that calls Post does not deadlock.
              lock.unlock();
              fn();
              lock.lock();
            }
            cv_.wait_for(lock, 1ms);
          }
        }) {}
  ~FakeUI() {
    {
      std::lock_guard lock(mu_);
      quit_ = true;
      frozen_ = false;
    }
    thread_.join();
  }
  void Post(std::function<void()> fn) {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(fn));
    cv_.notify_one();
  }
  void Freeze(bool on) {
    std::lock_guard lock(mu_);
    frozen_ = on;
  }

 private:
  [[gnu::noinline]] void busyInAFrozenHandler() {
    std::this_thread::sleep_for(1ms);
    // Code after the sleep keeps it from becoming a tail call, so this function's frame stays on
    // the stack for the dump to name.
    asm volatile("" ::: "memory");
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool frozen_ = false, quit_ = false;
  // Declared last because the thread starts at once and uses the members above, which must already
  // be initialised.
  std::thread thread_;
};

TEST(Watchdog, OneStallAndOneRecoveryPerFreeze) {
  FakeUI ui;
  std::mutex mu;
  std::vector<std::chrono::nanoseconds> stalls, recoveries;
  std::string stacks;
  Watchdog dog;
  dog.Post = [&](std::function<void()> fn) { ui.Post(std::move(fn)); };
  dog.Interval = 5ms;
  dog.Threshold = 250ms;
  dog.OnStall = [&](auto since, const std::string& dump) {
    std::lock_guard lock(mu);
    stalls.push_back(since);
    stacks = dump;
  };
  dog.OnRecover = [&](auto since) {
    std::lock_guard lock(mu);
    recoveries.push_back(since);
  };
  std::chrono::nanoseconds slowestBeat{0};
  int beats = 0;
  dog.OnBeat = [&](auto roundTrip) {  // on the interface thread
    std::lock_guard lock(mu);
    ++beats;
    slowestBeat = std::max(slowestBeat, roundTrip);
  };
  auto [ctx, stop] = Context::WithCancel(Context::Background());
  std::thread runner([&, c = ctx] { dog.Run(c); });

  // Longer than the 250 ms threshold, so heartbeats that failed to run would already have shown up
  // as a stall.
  std::this_thread::sleep_for(300ms);  // healthy: heartbeats run
  {
    std::lock_guard lock(mu);
    EXPECT_TRUE(stalls.empty());
  }
  ui.Freeze(true);
  std::this_thread::sleep_for(900ms);
  ui.Freeze(false);
  std::this_thread::sleep_for(300ms);
  stop();
  runner.join();

  std::lock_guard lock(mu);
  ASSERT_EQ(stalls.size(), 1u);
  EXPECT_GT(stalls[0], 250ms);
  EXPECT_NE(stacks.find("task ui thread:"), std::string::npos) << stacks;
  EXPECT_NE(stacks.find("busyInAFrozenHandler"), std::string::npos) << stacks;
  ASSERT_EQ(recoveries.size(), 1u);
  // Counted from the last heartbeat before the freeze, so nearly all of the 900 ms is included,
  // not just the part after the stall was noticed.
  EXPECT_GE(recoveries[0], 800ms);
  // The heartbeats queued during the freeze ran late, and said so.
  EXPECT_GT(beats, 10);
  EXPECT_GE(slowestBeat, 500ms);
}

TEST(Watchdog, StopsPromptly) {
  // Post and the callbacks stay empty too, which Run accepts.
  Watchdog dog;  // default interval (5 s): stopping must not wait for a tick
  auto [ctx, stop] = Context::WithCancel(Context::Background());
  std::thread runner([&, c = ctx] { dog.Run(c); });
  stop();
  runner.join();
}

}  // namespace
}  // namespace vxo::guard
