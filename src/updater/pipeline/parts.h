// Internal to the update engine: the small parts a download's bytes pass through on
// their way from the network to the temporary file (pipeline.h puts them together).
// Each takes bytes, does its one thing and hands them on to the next.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "delta/chunk_index.h"
#include "hashutil/hashutil.h"
#include "updater/rate_limit.h"

namespace vxo::updater::pipeline {

using Sink = std::function<vxo::Result<void>(std::string_view)>;

// The network's bytes as they arrive: they wait for the run's rate limit (when there
// is one), then are reported (the rate shown) and handed on.
class Transfer {
 public:
  Transfer(const Context& ctx, RateLimit* limit, std::function<void(int64_t)> onReceived, Sink next)
      : ctx_(ctx), limit_(limit), onReceived_(std::move(onReceived)), next_(std::move(next)) {}
  [[nodiscard]] vxo::Result<void> Write(std::string_view bytes);

 private:
  const Context& ctx_;
  RateLimit* limit_;
  std::function<void(int64_t)> onReceived_;
  Sink next_;
};

// Counts the bytes it hands on and refuses any beyond its cap: more bytes than
// published can never become the right file ("got 12 bytes, expected 10", corrupt
// data of the kind Oversize).
class ByteCount {
 public:
  static constexpr int64_t kNoCap = -1;
  // `onCount` (may be empty) learns of each piece counted.
  ByteCount(int64_t cap, std::function<void(int64_t)> onCount, Sink next)
      : cap_(cap), onCount_(std::move(onCount)), next_(std::move(next)) {}
  [[nodiscard]] vxo::Result<void> Write(std::string_view bytes);
  int64_t Count() const { return count_; }
  // Counts bytes that are already past (a kept part's), without handing anything on.
  void Set(int64_t count) { count_ = count; }

 private:
  int64_t cap_;
  std::function<void(int64_t)> onCount_;
  Sink next_;
  int64_t count_ = 0;
};

// The SHA-512 of the bytes handed on.
class Digest {
 public:
  explicit Digest(Sink next) : next_(std::move(next)) {}
  [[nodiscard]] vxo::Result<void> Write(std::string_view bytes) {
    hash_.Write(bytes);
    return next_ ? next_(bytes) : vxo::Result<void>();
  }
  // Takes bytes into the digest without handing them on (a kept part's).
  void Absorb(std::string_view bytes) { hash_.Write(bytes); }
  void Reset() { hash_ = hashutil::Hasher(); }
  std::string Sum() const { return hash_.Sum(); }

 private:
  hashutil::Hasher hash_;
  Sink next_;
};

// Checks a file's bytes, in file order, against the SHA-256 of each chunk of its index
// (from chunk `first` on) and hands on only whole chunks that matched: whatever follows
// it holds checked bytes alone, up to the last whole chunk. A chunk is held until its
// last byte has come (at most the chunker's largest, 256 KiB), unless it comes in one
// piece. A mismatch is corrupt data of the kind HashMismatch; bytes past the last
// chunk, of the kind Oversize.
class ChunkCheck {
 public:
  ChunkCheck(const delta::ChunkIndex& index, size_t first, Sink next)
      : index_(index), next_(first), sink_(std::move(next)) {}
  [[nodiscard]] vxo::Result<void> Write(std::string_view bytes);
  // The chunk the next byte belongs to (the index's size once every chunk has come).
  size_t NextChunk() const { return next_; }
  // Every chunk has come.
  bool Done() const { return next_ == index_.chunks.size(); }
  // Goes on from chunk `first` (bytes held so far are dropped).
  void StartAt(size_t first) {
    next_ = first;
    held_.clear();
  }

 private:
  vxo::Result<void> check(std::string_view chunk);

  const delta::ChunkIndex& index_;
  size_t next_;
  std::string held_;
  Sink sink_;
};

}  // namespace vxo::updater::pipeline
