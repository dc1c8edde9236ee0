// Carries the update engine's status texts and progress from its worker tasks to the
// interface thread without flooding it: at most one flush is queued at a time, and a
// flush shows only the latest text and the latest fraction.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "updater/updater.h"

namespace vxo::app {

// What a flush hands to the interface: the latest status (when a new one came) and the
// latest fraction (when a new one came).
struct ProgressUpdate {
  std::string status;
  bool statusNew = false;
  double progress = 0;
  bool progressNew = false;
};

// Made with std::make_shared: a queued flush keeps the reporter alive.
class CoalescingReporter final : public updater::Reporter, public std::enable_shared_from_this<CoalescingReporter> {
 public:
  using PostFn = std::function<void(std::function<void()>)>;
  using ApplyFn = std::function<void(const ProgressUpdate&)>;

  // `post` queues a closure on the interface thread; `apply` runs there.
  CoalescingReporter(PostFn post, ApplyFn apply) : post_(std::move(post)), apply_(std::move(apply)) {}

  // Any task.
  void Status(const std::string& text) override;
  void Progress(double fraction) override;

 private:
  void schedule();  // mu_ held
  void flush();

  PostFn post_;
  ApplyFn apply_;
  std::mutex mu_;
  ProgressUpdate pending_;
  bool scheduled_ = false;
};

}  // namespace vxo::app
