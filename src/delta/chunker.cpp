#include "delta/chunker.h"

#include <array>
#include <bit>

namespace vxo::delta {
namespace {

// The gear table: 256 fixed pseudo-random words (splitmix64 from a fixed seed). It is
// part of the chunk index format: changing it changes every cut.
constexpr std::array<uint64_t, 256> makeGear() {
  std::array<uint64_t, 256> table{};
  uint64_t state = 0x7658'4f73'7472'656cull;  // fixed seed
  for (uint64_t& g : table) {
    state += 0x9e37'79b9'7f4a'7c15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58'476d'1ce4'e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d0'49bb'1331'11ebull;
    g = z ^ (z >> 31);
  }
  return table;
}
constexpr std::array<uint64_t, 256> kGear = makeGear();

// A mask of `bits` set bits taken from the top of the word: with the hash shifted left
// once per byte, the top bits depend on the last 64 bytes, the low ones on a few only.
constexpr uint64_t topMask(int bits) { return bits <= 0 ? 0 : ~uint64_t{0} << (64 - bits); }

}  // namespace

Cutter::Cutter(ChunkerParams params) : params_(params) {
  // Normalised chunking, two bits each way: 1/4 as likely to cut before avg, 4 times
  // after.
  const int bits = std::countr_zero(params.avg);
  maskStrict_ = topMask(bits + 2);
  maskLoose_ = topMask(bits - 2);
}

Cutter::Step Cutter::Next(std::span<const uint8_t> block) {
  const size_t n = block.size();
  size_t i = 0;
  // The first `min` bytes of a chunk are skipped unhashed.
  if (pos_ < params_.min) {
    const size_t skip = std::min<size_t>(n, params_.min - pos_);
    i = skip;
    pos_ += static_cast<uint32_t>(skip);
    if (i == n) return {n, false};  // min < max: no cut in there
  }
  uint64_t h = hash_;
  const uint8_t* p = block.data();
  auto scan = [&](uint32_t until, uint64_t mask) -> bool {
    // Bytes up to chunk length `until`; true at a cut.
    const size_t stop = std::min<size_t>(n, i + (until - pos_));
    for (; i < stop; ++i) {
      h = (h << 1) + kGear[p[i]];
      if ((h & mask) == 0) {
        ++i;
        return true;
      }
    }
    return false;
  };
  bool cut = false;
  const size_t start = i;
  if (pos_ < params_.avg) {
    cut = scan(params_.avg, maskStrict_);
    pos_ += static_cast<uint32_t>(i - start);
  }
  if (!cut && i < n && pos_ < params_.max) {
    const size_t from = i;
    cut = scan(params_.max, maskLoose_);
    pos_ += static_cast<uint32_t>(i - from);
  }
  if (!cut && pos_ >= params_.max) cut = true;
  if (cut) {
    pos_ = 0;
    h = 0;
  }
  hash_ = h;
  return {i, cut};
}

std::vector<uint32_t> Cut(std::span<const uint8_t> data, ChunkerParams params) {
  Cutter cutter(params);
  std::vector<uint32_t> lengths;
  lengths.reserve(data.size() / params.avg + 1);
  uint32_t current = 0;
  while (!data.empty()) {
    auto step = cutter.Next(data);
    current += static_cast<uint32_t>(step.consumed);
    data = data.subspan(step.consumed);
    if (step.cut) {
      lengths.push_back(current);
      current = 0;
    }
  }
  if (current > 0) lengths.push_back(current);
  return lengths;
}

}  // namespace vxo::delta
