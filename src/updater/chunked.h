// Internal to the update engine: the chunked download of a file that publishes a chunk
// index. The index is fetched and checked, the local copy of the file (the installed
// one at its path) is cut with the same chunker, and only the chunks it lacks are
// fetched from the file's plain source by range; the file is written from both into
// its kept part, checked chunk by chunk and at the end as a whole, and commits as any
// download does. Whenever this does not pay or does not work the file is downloaded
// whole instead (the caller's next step).
#pragma once

#include <cstdint>
#include <optional>

#include "base/context.h"
#include "base/error.h"
#include "manifest/manifest.h"
#include "updater/run_context.h"
#include "updater/speed.h"

namespace vxo::updater {

struct Workspace;

// Most ranges asked for in one request: the Range header stays well under the few
// kilobytes servers take.
inline constexpr size_t kRangesPerRequest = 32;

// The file downloaded by its missing chunks: its bytes. nullopt: not tried (no index,
// chunked downloads off, no plain source, nothing local to take chunks from, or a
// delta that does not pay), said in the log. An error (the file's path in front): the
// attempt failed and the file is to be downloaded whole; bytes written so far stay
// only as far as they are checked chunks in the kept part.
[[nodiscard]] vxo::Result<std::optional<int64_t>> downloadChunked(const RunContext& run, const Context& ctx,
                                                                  Workspace& ws, PhaseMeter& meter,
                                                                  const manifest::File& f);

}  // namespace vxo::updater
