// The requests to stop that a terminal or a session manager sends (Ctrl+C, SIGTERM; on
// Windows also Ctrl+Break and the closing of the console, the log-off and the shutdown),
// taken on an ordinary thread rather than in a signal handler.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace vxo::platform {

// While it lives, the stop requests are delivered to `onStop` on a watcher thread, one
// at a time, with `interrupted` true for Ctrl+C. Linux: SIGINT and SIGTERM are blocked
// in the thread that made it (and in every thread started from it afterwards); make it
// before starting any other thread. Windows: a console control handler takes Ctrl+C,
// Ctrl+Break, close, log-off and shutdown (all but Ctrl+C as a termination); after a
// close, log-off or shutdown the handler holds on until the process ends by itself,
// since the system ends it as soon as the handler returns (at the latest after the
// system's own wait). One StopSignals at a time.
class StopSignals {
 public:
  explicit StopSignals(std::function<void(bool interrupted)> onStop);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  std::function<void(bool)> onStop_;
  std::atomic<bool> stop_{false};
  unsigned char saved_[128];  // Linux: the thread's previous signal mask (a sigset_t)
  std::thread watcher_;
};

}  // namespace vxo::platform
