#include "updater/rate_limit.h"

#include <algorithm>

namespace vxo::updater {

void RateLimit::Set(int64_t bytesPerSecond) {
  std::lock_guard lock(mu_);
  rate_.store(std::max<int64_t>(0, bytesPerSecond), std::memory_order_relaxed);
  // A new rate starts from an empty bucket: neither old debts nor old savings carry over.
  tokens_ = 0;
  filled_ = Clock::now();
}

vxo::Result<void> RateLimit::Take(const Context& ctx, int64_t bytes) {
  if (Rate() <= 0 || bytes <= 0) return {};
  std::chrono::duration<double> wait{0};
  {
    std::lock_guard lock(mu_);
    const double rate = static_cast<double>(rate_.load(std::memory_order_relaxed));
    if (rate <= 0) return {};
    const Clock::time_point now = Clock::now();
    const double capacity = rate / 10;
    tokens_ = std::min(capacity, tokens_ + rate * std::chrono::duration<double>(now - filled_).count());
    filled_ = now;
    // The bytes are promised now; a worker that has to wait for them waits outside the
    // lock, and the next one queues behind the debt.
    tokens_ -= static_cast<double>(bytes);
    if (tokens_ < 0) wait = std::chrono::duration<double>(-tokens_ / rate);
  }
  if (wait.count() <= 0) return {};
  if (auto err = ctx.Wait(std::chrono::duration_cast<Clock::duration>(wait))) return Fail(*err);
  return {};
}

}  // namespace vxo::updater
