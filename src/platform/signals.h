// The requests to stop that a terminal or a session manager sends (Ctrl+C, SIGTERM),
// taken on an ordinary thread rather than in a signal handler.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace vxo::platform {

// While it lives, SIGINT and SIGTERM are blocked in the thread that made it (and in every
// thread started from it afterwards) and delivered to `onStop` on a watcher thread, with
// `interrupted` true for Ctrl+C. Make it before starting any other thread.
class StopSignals {
 public:
  explicit StopSignals(std::function<void(bool interrupted)> onStop);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  std::function<void(bool)> onStop_;
  std::atomic<bool> stop_{false};
  unsigned char saved_[128];  // the thread's previous signal mask (a sigset_t)
  std::thread watcher_;
};

}  // namespace vxo::platform
