// Lets a number of threads start a step together: each arrives, then waits until all
// have. A spin on an atomic count rather than std::latch: the latch's wait, which this
// compiler's library builds on a shared pool of condition variables where the system
// has no futex, loses wake-ups on Windows (a test hung for ever under Wine, one thread
// still waiting after the last had arrived).
#pragma once

#include <atomic>
#include <thread>

namespace vxo::testing {

class StartGate {
 public:
  explicit StartGate(int threads) : left_(threads) {}
  void ArriveAndWait() {
    left_.fetch_sub(1);
    while (left_.load() > 0) std::this_thread::yield();
  }

 private:
  std::atomic<int> left_;
};

}  // namespace vxo::testing
