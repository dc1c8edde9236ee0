#include "base/context.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace vxo {

const Error kCancelled("context canceled");
const Error kDeadlineExceeded("context deadline exceeded");

struct Context::State {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Error> err;                  // set once, never cleared
  std::optional<Clock::time_point> deadline;  // never later than the parent's
  bool cancellable = true;                   // false for the root
  std::vector<std::weak_ptr<State>> children;

  // Ends this context and its children with `why` (first reason wins).
  void end(const Error& why) {
    std::vector<std::weak_ptr<State>> kids;
    {
      std::lock_guard lock(mu);
      if (err) return;
      err = why;
      kids.swap(children);
    }
    cv.notify_all();
    for (auto& weak : kids) {
      if (auto kid = weak.lock()) kid->end(why);
    }
  }

  // The error, turning a passed deadline into kDeadlineExceeded. Caller holds mu.
  std::optional<Error> errLocked(Clock::time_point now) {
    if (!err && deadline && now >= *deadline) err = kDeadlineExceeded;
    return err;
  }
};

namespace {

std::shared_ptr<Context::State> newChild(
    const std::shared_ptr<Context::State>& parent, std::optional<Context::Clock::time_point> deadline) {
  auto child = std::make_shared<Context::State>();
  std::optional<Error> parentErr;
  {
    std::lock_guard lock(parent->mu);
    child->deadline = parent->deadline;
    if (deadline && (!child->deadline || *deadline < *child->deadline)) child->deadline = deadline;
    parentErr = parent->errLocked(Context::Clock::now());
    if (!parentErr && parent->cancellable) {
      std::erase_if(parent->children, [](const auto& w) { return w.expired(); });
      parent->children.push_back(child);
    }
  }
  if (parentErr) child->err = parentErr;
  return child;
}

}  // namespace

Context Context::Background() {
  static const std::shared_ptr<State> root = [] {
    auto s = std::make_shared<State>();
    s->cancellable = false;
    return s;
  }();
  return Context(root);
}

std::pair<Context, CancelFunc> Context::WithCancel(const Context& parent) {
  auto child = newChild(parent.state_, std::nullopt);
  return {Context(child), [child] { child->end(kCancelled); }};
}

std::pair<Context, CancelFunc> Context::WithDeadline(const Context& parent, Clock::time_point deadline) {
  auto child = newChild(parent.state_, deadline);
  return {Context(child), [child] { child->end(kCancelled); }};
}

std::pair<Context, CancelFunc> Context::WithTimeout(const Context& parent, Clock::duration timeout) {
  return WithDeadline(parent, Clock::now() + timeout);
}

std::optional<Error> Context::Err() const {
  // A passed deadline is noticed here, lazily: children carry a deadline no later
  // than their parent's and waits end at the deadline, so nobody needs waking.
  std::lock_guard lock(state_->mu);
  return state_->errLocked(Clock::now());
}

Result<void> Context::Check() const {
  if (auto err = Err()) return Fail(*err);
  return {};
}

std::optional<Context::Clock::time_point> Context::Deadline() const {
  std::lock_guard lock(state_->mu);
  return state_->deadline;
}

std::optional<Error> Context::Wait(Clock::duration d) const {
  {
    std::unique_lock lock(state_->mu);
    Clock::time_point until = Clock::now() + d;
    if (state_->deadline && *state_->deadline < until) until = *state_->deadline;
    state_->cv.wait_until(lock, until, [&] { return state_->err.has_value(); });
  }
  return Err();
}

}  // namespace vxo
