/*
 * Passes each piece down the chain by a direct call, so an error from a later step comes back as
 * the result of the earlier step's Write. ByteCount and ChunkCheck test before they hand on, so
 * what they refuse never reaches the next step.
 */
#include "updater/pipeline/parts.h"

#include "base/fmt.h"
#include "updater/reason.h"

namespace vxo::updater::pipeline {

vxo::Result<void> Transfer::Write(std::string_view bytes) {
  const auto n = static_cast<int64_t>(bytes.size());
  if (limit_) {
    if (auto r = limit_->Take(ctx_, n); !r) return r;
  }
  if (onReceived_) onReceived_(n);
  return next_(bytes);
}

vxo::Result<void> ByteCount::Write(std::string_view bytes) {
  // The new total is tested before it is stored: with a cap of 10 and 8 counted, a piece of 4 is
  // refused whole and the count stays 8.
  const int64_t total = count_ + static_cast<int64_t>(bytes.size());
  if (cap_ != kNoCap && total > cap_) {
    return Fail(Error::WithPayload(Sprintf("got %d bytes, expected %d", total, cap_),
                                   CorruptData{.kind = CorruptData::Kind::Oversize}));
  }
  count_ = total;
  if (onCount_) onCount_(static_cast<int64_t>(bytes.size()));
  return next_(bytes);
}

// Needs a chunk still to come, since next_ indexes the list; Write tests Done() first.
vxo::Result<void> ChunkCheck::check(std::string_view chunk) {
  const delta::ChunkHash got =
      delta::HashChunk({reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()});
  if (got != index_.chunks[next_].hash) {
    return Fail(Error::WithPayload(Sprintf("chunk %d of %d failed its hash check", next_ + 1, index_.chunks.size()),
                                   CorruptData{.kind = CorruptData::Kind::HashMismatch}));
  }
  ++next_;
  return sink_(chunk);
}

vxo::Result<void> ChunkCheck::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (Done()) {
      return Fail(Error::WithPayload("got more bytes than the chunk index covers",
                                     CorruptData{.kind = CorruptData::Kind::Oversize}));
    }
    const size_t length = index_.chunks[next_].length;
    // A chunk that lies whole in this piece is checked without copying. With chunks of 4 and 4
    // bytes and pieces of 3 and 5, the first 3 are held, 1 completes that chunk, and the last 4 go
    // straight through.
    if (held_.empty() && bytes.size() >= length) {
      if (auto r = check(bytes.substr(0, length)); !r) return r;
      bytes.remove_prefix(length);
      continue;
    }
    const size_t take = std::min(length - held_.size(), bytes.size());
    held_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (held_.size() == length) {
      auto r = check(held_);
      // Cleared only after check, which reads a view of held_, and before the error is returned,
      // so a refused chunk is not joined to later bytes.
      held_.clear();
      if (!r) return r;
    }
  }
  return {};
}

}  // namespace vxo::updater::pipeline
