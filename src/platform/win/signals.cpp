// Stop requests on Windows: a console control handler. The system calls it on a thread
// of its own for each event; it queues the event for the watcher thread, which calls
// onStop one event at a time, as on Linux.
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/signals.h"
#include "platform/win/console_events.h"

namespace vxo::platform {
namespace {

// The events of the live StopSignals; the handler outlives it, so it only ever
// touches this.
struct Queue {
  std::mutex mu;
  std::condition_variable cv;
  bool live = false;
  std::deque<bool> events;  // `interrupted` of each
};

Queue& queue() {
  static Queue q;
  return q;
}

BOOL WINAPI onConsoleEvent(DWORD type) { return HandleConsoleEvent(type, true) ? TRUE : FALSE; }

}  // namespace

bool HandleConsoleEvent(unsigned long type, bool holdOnClose) {
  bool interrupted = false;
  switch (type) {
    case CTRL_C_EVENT: interrupted = true; break;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return false;
  }
  Queue& q = queue();
  {
    std::lock_guard lock(q.mu);
    if (!q.live) return false;
    q.events.push_back(interrupted);
  }
  q.cv.notify_all();
  if (holdOnClose && type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) {
    // Returning would end the process at once: let it wind down and end by itself.
    ::Sleep(INFINITE);
  }
  return true;
}

StopSignals::StopSignals(std::function<void(bool)> onStop) : onStop_(std::move(onStop)) {
  Queue& q = queue();
  {
    std::lock_guard lock(q.mu);
    q.live = true;
    q.events.clear();
  }
  watcher_ = std::thread([this, &q] {
    std::unique_lock lock(q.mu);
    while (true) {
      q.cv.wait(lock, [&] { return stop_.load() || !q.events.empty(); });
      if (stop_.load()) return;
      const bool interrupted = q.events.front();
      q.events.pop_front();
      lock.unlock();
      if (onStop_) onStop_(interrupted);
      lock.lock();
    }
  });
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
  ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
  Queue& q = queue();
  {
    std::lock_guard lock(q.mu);
    q.live = false;
    stop_.store(true);
  }
  q.cv.notify_all();
  watcher_.join();
}

}  // namespace vxo::platform
