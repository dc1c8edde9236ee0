// One download rate for all download workers together: a token bucket filled at the
// limit and holding at most a tenth of a second's worth, so that over any stretch of
// time the bytes taken stay within the rate plus that tenth. 0 means no limit, and then
// taking costs one atomic read. The limit may change at any time, also while workers
// wait.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "base/context.h"
#include "base/error.h"

namespace vxo::updater {

class RateLimit {
 public:
  explicit RateLimit(int64_t bytesPerSecond = 0) { Set(bytesPerSecond); }

  // Bytes per second; 0 or less: no limit.
  void Set(int64_t bytesPerSecond);
  int64_t Rate() const { return rate_.load(std::memory_order_relaxed); }

  // Waits until `bytes` may pass; the context's error when it ends first.
  [[nodiscard]] vxo::Result<void> Take(const Context& ctx, int64_t bytes);

 private:
  using Clock = std::chrono::steady_clock;
  std::atomic<int64_t> rate_{0};
  std::mutex mu_;
  double tokens_ = 0;  // negative: bytes already promised to waiting workers
  Clock::time_point filled_ = Clock::now();
};

}  // namespace vxo::updater
