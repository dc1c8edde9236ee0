// Cancellation tokens. Every long operation takes a Context and checks it before each
// unit of work (file, chunk, retry wait, request). A context ends when its cancel
// function is called, when its parent ends, or when its deadline passes; it then
// reports kCancelled or kDeadlineExceeded, which Is() finds through any wrapping.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/error.h"

namespace vxo {

// "context canceled": the operation was cancelled.
extern const Error kCancelled;
// "context deadline exceeded": the operation's deadline passed.
extern const Error kDeadlineExceeded;

class Context;
using CancelFunc = std::function<void()>;

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // The root context: never ends.
  static Context Background();

  // A child that ends when `cancel` is called or the parent ends. Calling `cancel`
  // more than once, or after the context ended, does nothing.
  static std::pair<Context, CancelFunc> WithCancel(const Context& parent);
  // A child that also ends at `deadline` (or the parent's, when that is earlier).
  static std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Clock::time_point deadline);
  static std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Clock::duration timeout);

  // The reason the context ended, or nullopt while it is live.
  std::optional<Error> Err() const;
  bool Done() const { return Err().has_value(); }
  // Err() as a Result, for `if (auto r = ctx.Check(); !r) return r;`.
  Result<void> Check() const;

  std::optional<Clock::time_point> Deadline() const;

  // Waits for `d`, returning early when the context ends. Returns nullopt after the
  // full wait, otherwise the context's error.
  std::optional<Error> Wait(Clock::duration d) const;

  struct State;

 private:
  explicit Context(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

}  // namespace vxo
