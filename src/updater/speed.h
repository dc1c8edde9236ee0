// Internal to the update engine: the transfer rate of a download phase: network bytes (compressed, as they arrive)
// averaged over the last sample interval, without smoothing.
#pragma once

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>

namespace vxo::updater {

class SpeedTracker {
 public:
  SpeedTracker() : lastAt_(std::chrono::steady_clock::now()) {}
  void Add(int64_t n) { received_.fetch_add(n); }
  // Computes the rate since the previous sample; called by the ticker only.
  void sample() {
    auto now = std::chrono::steady_clock::now();
    double elapsed = std::chrono::duration<double>(now - lastAt_).count();
    if (elapsed <= 0) return;
    int64_t received = received_.load();
    double rate = static_cast<double>(std::max<int64_t>(0, received - lastBytes_)) / elapsed;
    lastBytes_ = received;
    lastAt_ = now;
    current_.store(std::bit_cast<uint64_t>(rate));
  }
  double Rate() const { return std::bit_cast<double>(current_.load()); }

 private:
  std::atomic<int64_t> received_{0};
  int64_t lastBytes_ = 0;
  std::chrono::steady_clock::time_point lastAt_;
  std::atomic<uint64_t> current_{0};
};

}  // namespace vxo::updater
