// Internal to the update engine: what every step of one run shares (the engine's
// client, log, texts and timing, the run's options with their defaults applied, and
// its reporter), and the pool that runs a step over many files.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "updater/updater.h"

namespace vxo::updater {

struct RunContext {
  netclient::Client& client;
  const logging::Logger& log;
  const i18n::Bundle* texts;  // null: the message keys themselves are the texts
  const Timing& timing;
  const FreeSpaceFunc& freeSpace;
  Flusher& flusher;
  const Options& options;
  Reporter& reporter;

  // The text of a message key in the run's language.
  template <class... A>
  std::string t(std::string_view key, const A&... args) const {
    if (!texts) return std::string(key);
    return texts->T(options.Language, key, args...);
  }
};

// Runs `fn` for every file index on `workers` threads (see ParallelFor). A failure
// inside `fn` that is not an error value (a bug, a library's exception) is recorded as
// a recovered panic and fails the step like any other error.
[[nodiscard]] vxo::Result<void> forEachFile(const RunContext& run, const Context& ctx, int workers, size_t count,
                                            const std::function<vxo::Result<void>(const Context&, size_t)>& fn);

}  // namespace vxo::updater
