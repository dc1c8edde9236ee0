// One pool of workers for a list of independent items (hashing files, downloading
// them): indexes are handed out in order to whichever worker is free.
#pragma once

#include <cstddef>
#include <functional>

#include "base/context.h"
#include "base/error.h"

namespace vxo {

// Calls `fn(pool, i)` for every `i` below `count` on at most `workers` threads (at
// least one) and returns when every call has ended. The first failure cancels `pool`
// (the context given to the calls still running) and no further index starts; that
// failure is returned. When `ctx` ends first, its error is returned. An exception
// thrown by `fn` stops the loop the same way and is rethrown here, on the calling
// thread, once every worker has stopped.
[[nodiscard]] Result<void> ParallelFor(const Context& ctx, int workers, size_t count,
                                       const std::function<Result<void>(const Context& pool, size_t i)>& fn);

}  // namespace vxo
