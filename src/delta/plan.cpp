#include "delta/plan.h"

#include <cstring>

namespace vxo::delta {

size_t LocalChunks::KeyHash::operator()(const Key& k) const {
  // The SHA-256 is already uniform: its first word is a hash.
  size_t h = 0;
  std::memcpy(&h, k.hash.data(), sizeof h);
  return h ^ k.length;
}

void LocalChunks::Add(uint32_t source, const ChunkIndex& index) {
  uint64_t at = 0;
  for (const Chunk& c : index.chunks) {
    Add(source, at, c);
    at += c.length;
  }
}

void LocalChunks::Add(uint32_t source, uint64_t offset, const Chunk& chunk) {
  byHash_.try_emplace(Key{chunk.hash, chunk.length}, Location{source, offset});
}

const Location* LocalChunks::Find(const Chunk& chunk) const {
  auto it = byHash_.find(Key{chunk.hash, chunk.length});
  return it == byHash_.end() ? nullptr : &it->second;
}

DeltaPlan MakePlan(const ChunkIndex& wanted, const LocalChunks& local, const PlanCosts& costs) {
  DeltaPlan plan;
  // Each chunk found or missing; missing neighbours make one range.
  struct Piece {
    uint64_t at, length;
    const Location* from;  // nullptr: missing
  };
  std::vector<Piece> pieces;
  pieces.reserve(wanted.chunks.size());
  uint64_t at = 0;
  for (const Chunk& c : wanted.chunks) {
    pieces.push_back({at, c.length, local.Find(c)});
    at += c.length;
  }

  // Missing ranges, merged across a gap of reused bytes when fetching the gap costs less
  // than the request it saves.
  std::vector<Range> fetch;
  for (const Piece& p : pieces) {
    if (p.from) continue;
    if (!fetch.empty()) {
      Range& last = fetch.back();
      const uint64_t gap = p.at - (last.offset + last.length);
      if (gap < costs.requestCost) {
        last.length = p.at + p.length - last.offset;
        continue;
      }
    }
    fetch.push_back({p.at, p.length});
  }

  // What the ranges do not bring is reused; runs joined where the local bytes follow on.
  size_t r = 0;
  for (const Piece& p : pieces) {
    while (r < fetch.size() && fetch[r].offset + fetch[r].length <= p.at) ++r;
    const bool fetched = r < fetch.size() && fetch[r].offset <= p.at;
    if (fetched) continue;
    plan.reusedBytes += p.length;
    if (!plan.reuse.empty()) {
      Reuse& last = plan.reuse.back();
      if (last.at + last.length == p.at && last.from.source == p.from->source &&
          last.from.offset + last.length == p.from->offset) {
        last.length += p.length;
        continue;
      }
    }
    plan.reuse.push_back({p.at, p.length, *p.from});
  }

  for (const Range& f : fetch) plan.fetchBytes += f.length;
  plan.cost = plan.fetchBytes + costs.requestCost * fetch.size();
  plan.fetch = std::move(fetch);
  plan.worthIt = plan.cost <= costs.wholeTransfer / 2;
  return plan;
}

}  // namespace vxo::delta
