// Detects a frozen interface thread: a heartbeat is posted to it at every interval;
// when the last one that ran is older than the threshold, OnStall gets the stall's
// length and a dump of every task's stack (once per stall), and OnRecover follows
// when heartbeats run again.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/context.h"

namespace vxo::guard {

struct Watchdog {
  using Duration = std::chrono::nanoseconds;

  // Queues a closure for the interface thread.
  std::function<void(std::function<void()>)> Post;
  Duration Interval{};   // 5 s when zero or negative
  Duration Threshold{};  // 30 s when zero or negative
  std::function<void(Duration since, const std::string& stacks)> OnStall;
  std::function<void(Duration since)> OnRecover;
  // Called on the interface thread by every heartbeat that ran, with the time from its
  // posting to its running: how quickly the interface answers.
  std::function<void(Duration roundTrip)> OnBeat;

  // Runs until `stop` ends.
  void Run(const Context& stop);
};

}  // namespace vxo::guard
