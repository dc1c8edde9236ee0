/*
 * Turns SIGINT and SIGTERM into calls of onStop on a watcher thread, passing true for SIGINT. The
 * constructor blocks both signals before starting the thread, so they stay pending for
 * sigtimedwait. The destructor stops the watcher within about one 100 ms tick, then restores the
 * saved mask.
 */
#include "platform/signals.h"

#include <pthread.h>
#include <signal.h>

#include <cstring>

namespace vxo::platform {

namespace {
sigset_t stopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}
}  // namespace

StopSignals::StopSignals(std::function<void(bool)> onStop) : onStop_(std::move(onStop)) {
  static_assert(sizeof(sigset_t) <= sizeof(saved_));
  const sigset_t set = stopSet();
  sigset_t saved;
  pthread_sigmask(SIG_BLOCK, &set, &saved);
  std::memcpy(saved_, &saved, sizeof saved);
  watcher_ = std::thread([this, set] {
    const timespec tick{0, 100 * 1000 * 1000};
    while (!stop_.load()) {
      const int sig = sigtimedwait(&set, nullptr, &tick);
      if ((sig == SIGINT || sig == SIGTERM) && onStop_) onStop_(sig == SIGINT);
    }
  });
}

StopSignals::~StopSignals() {
  stop_.store(true);
  watcher_.join();
  sigset_t saved;
  std::memcpy(&saved, saved_, sizeof saved);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace vxo::platform
