// The delta plan of one file: which chunks of its new version are already on this
// machine (in the installed copy at its path, a part kept from an earlier cut download,
// another file of the client) and which byte ranges must be fetched, grouped into as
// few requests as pays, and whether the delta is worth it at all. Pure functions over
// chunk indexes; reading, fetching and writing are the caller's.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "delta/chunk_index.h"

namespace vxo::delta {

// Where a chunk's bytes lie on this machine: the caller's number for a local file, and
// the offset in it.
struct Location {
  uint32_t source = 0;
  uint64_t offset = 0;
  friend bool operator==(const Location&, const Location&) = default;
};

// The chunks of local files by their SHA-256 and length. Sources are added in the order
// they are preferred: a chunk found in two places is read from the first one added (the
// installed copy at the same path first: its chunks are mostly in order, the reads
// sequential).
class LocalChunks {
 public:
  // Every chunk of `index` (the cuts of a local file, with its offsets), as `source`.
  void Add(uint32_t source, const ChunkIndex& index);
  void Add(uint32_t source, uint64_t offset, const Chunk& chunk);
  // Where a chunk of this hash and length is, or nullptr.
  const Location* Find(const Chunk& chunk) const;
  size_t Size() const { return byHash_.size(); }

 private:
  struct Key {
    ChunkHash hash;
    uint32_t length;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  std::unordered_map<Key, Location, KeyHash> byHash_;
};

// What a request costs beyond its body, in bytes that could have been sent instead:
// the headers both ways (about 1 KB) and, mostly, a round trip in which the connection
// carries nothing for this file (at 25 Mbit/s and 20 ms, 64 KB). Two missing ranges
// closer than this are fetched as one, the reused bytes between them included.
inline constexpr uint64_t kRequestCost = 64 * 1024;

struct PlanCosts {
  uint64_t requestCost = kRequestCost;
  // The bytes a whole download of the file sends (its xz source's size when it has one,
  // else its size): a delta costing more than half of it is not worth its reads, seeks
  // and requests.
  uint64_t wholeTransfer = 0;
};

// A run of the new file copied from a local file.
struct Reuse {
  uint64_t at = 0;  // offset in the new file
  uint64_t length = 0;
  Location from;
  friend bool operator==(const Reuse&, const Reuse&) = default;
};

// Bytes [offset, offset + length) of the new file, fetched in one ranged request.
struct Range {
  uint64_t offset = 0, length = 0;
  friend bool operator==(const Range&, const Range&) = default;
};

struct DeltaPlan {
  // Runs of reused chunks, in the new file's order; neighbouring chunks that lie one
  // after the other in the same local file make one run. Bytes inside a fetched range
  // are not in here: the range brings them.
  std::vector<Reuse> reuse;
  std::vector<Range> fetch;  // in file order, neither overlapping nor touching
  uint64_t reusedBytes = 0;  // of the new file, read locally
  uint64_t fetchBytes = 0;   // of the new file, fetched (coalesced gaps included)
  // fetchBytes plus requestCost for every range: what the delta sends, as the costs count it.
  uint64_t cost = 0;
  // cost is at most half of wholeTransfer: the delta pays. Otherwise download the file whole.
  bool worthIt = false;
};

// The plan for the file `wanted` describes, from the local chunks.
DeltaPlan MakePlan(const ChunkIndex& wanted, const LocalChunks& local, const PlanCosts& costs);

}  // namespace vxo::delta
