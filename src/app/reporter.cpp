/*
 * Status and Progress record into one pending update under mu_, and the first report after a flush
 * began queues the next flush.
 */
#include "app/reporter.h"

namespace vxo::app {

void CoalescingReporter::Status(const std::string& text) {
  std::lock_guard lock(mu_);
  pending_.status = text;
  pending_.statusNew = true;
  schedule();
}

void CoalescingReporter::Progress(double fraction) {
  std::lock_guard lock(mu_);
  pending_.progress = fraction;
  pending_.progressNew = true;
  schedule();
}

void CoalescingReporter::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  post_([self = shared_from_this()] { self->flush(); });
}

void CoalescingReporter::flush() {
  ProgressUpdate u;
  {
    std::lock_guard lock(mu_);
    u = pending_;
    pending_.statusNew = pending_.progressNew = false;
    scheduled_ = false;
  }
  // Called with the lock released, because apply_ may report again and mu_ is not recursive.
  apply_(u);
}

}  // namespace vxo::app
