/*
 * Runs an indexed job on a few threads that share an atomic counter, a cancellable context derived
 * from the caller's, and one slot each for the first error and the first exception. A failing
 * worker fills its slot and cancels the context, which stops the others before their next index.
 * The result is picked after the join: exception, then error, then the caller's own cancellation.
 */
#include "base/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vxo {

Result<void> ParallelFor(const Context& ctx, int workers, size_t count,
                         const std::function<Result<void>(const Context& pool, size_t i)>& fn) {
  if (count == 0) return {};
  auto [pool, cancel] = Context::WithCancel(ctx);
  std::atomic<size_t> next{0};
  std::mutex mu;
  std::optional<Error> first;
  std::exception_ptr thrown;
  auto work = [&, pool = pool, cancel = cancel] {
    while (!pool.Done()) {
      size_t i = next.fetch_add(1);
      if (i >= count) return;
      Result<void> r;
      try {
        r = fn(pool, i);
      } catch (...) {
        {
          std::lock_guard lock(mu);
          if (!thrown) thrown = std::current_exception();
        }
        cancel();
        return;
      }
      if (!r) {
        {
          std::lock_guard lock(mu);
          if (!first) first = r.error();
        }
        cancel();
        return;
      }
    }
  };
  // Zero workers for 3 items gives min(max(0, 1), 3) = 1 thread.
  size_t n = std::min(static_cast<size_t>(std::max(workers, 1)), count);
  {
    // Destroying the vector joins the threads, so both slots can be read below without the lock.
    std::vector<std::jthread> threads;
    threads.reserve(n);
    for (size_t k = 0; k < n; ++k) threads.emplace_back(work);
  }
  cancel();
  if (thrown) std::rethrow_exception(thrown);
  if (first) return Fail(*first);
  // Stopped by the caller with no item failing: the work did not finish.
  if (auto err = ctx.Err()) return Fail(*err);
  return {};
}

}  // namespace vxo
