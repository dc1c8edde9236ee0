// Content-defined chunking: a file is cut where a rolling hash of its last bytes hits a
// pattern, so an insertion or deletion moves no cut beyond the next one after it, and
// the chunks of two versions of a file line up wherever their bytes do. The cuts depend
// only on the bytes (a fixed gear table, fixed masks), never on how they are fed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vxo::delta {

// Chunk sizes in bytes. `avg` is a power of two; min <= avg <= max.
struct ChunkerParams {
  uint32_t min = 0, avg = 0, max = 0;
  friend bool operator==(const ChunkerParams&, const ChunkerParams&) = default;
};

// The one set the launcher and the publishing tool cut with (a chunk index names it, and
// only an index cut the same way can be matched against local files): 16/64/256 KiB.
inline constexpr ChunkerParams kChunkerParams{16 * 1024, 64 * 1024, 256 * 1024};

// Cuts a stream fed in blocks of any size: the same bytes give the same cuts however
// they are split. Gear hashing with normalised cut masks: a stricter mask before `avg`
// bytes and a looser one after, so that chunk sizes gather around `avg`; no cut before
// `min` bytes (those bytes are not even hashed), a forced cut at `max`.
class Cutter {
 public:
  explicit Cutter(ChunkerParams params = kChunkerParams);

  struct Step {
    size_t consumed = 0;  // bytes of the block that belong to the current chunk
    bool cut = false;     // whether the current chunk ends after them
  };
  // Takes bytes from the front of `block` up to the end of the current chunk, or all of
  // them when it does not end there. Call again with the rest.
  Step Next(std::span<const uint8_t> block);
  // The length of the current (unfinished) chunk: at the end of the stream, the last
  // chunk's length when above 0.
  uint32_t Pending() const { return pos_; }
  // Starts a new stream.
  void Reset() { pos_ = 0, hash_ = 0; }

 private:
  ChunkerParams params_;
  uint64_t maskStrict_, maskLoose_;
  uint32_t pos_ = 0;  // bytes in the current chunk
  uint64_t hash_ = 0;
};

// The chunk lengths of a whole buffer, in order; they add up to its size.
std::vector<uint32_t> Cut(std::span<const uint8_t> data, ChunkerParams params = kChunkerParams);

}  // namespace vxo::delta
