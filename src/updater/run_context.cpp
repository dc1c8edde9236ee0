/*
 * Runs a step over many file indexes in parallel and turns an exception thrown for one file into
 * an ordinary error result, after recording it with its stack.
 */
#include "updater/run_context.h"

#include "base/fmt.h"
#include "base/parallel.h"
#include "guard/guard.h"
#include "guard/stack.h"

namespace vxo::updater {

vxo::Result<void> forEachFile(const RunContext& run, const Context& ctx, int workers, size_t count,
                              const std::function<vxo::Result<void>(const Context&, size_t)>& fn) {
  return ParallelFor(ctx, workers, count, [&](const Context& pool, size_t i) -> vxo::Result<void> {
    try {
      return fn(pool, i);
    } catch (...) {
      std::string value = guard::CurrentExceptionText();
      guard::Record(run.log, "update worker", value, guard::Symbolize(guard::ThrownFrames()));
      // Index 3 and "boom" give "internal error while processing file 3: boom", which Classify
      // recognises by its opening words.
      return Fail(Errorf("internal error while processing file %d: %v", i, value));
    }
  });
}

}  // namespace vxo::updater
