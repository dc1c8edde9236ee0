// The chunk index of a published file: its size, the chunker's parameters, and each
// chunk's length and SHA-256, in file order (offsets follow from the lengths). Served as
// a small static file beside the file itself, so that a launcher holding an older or
// damaged copy can tell which chunks it already has and fetch only the others with
// HTTP range requests.
//
// Layout, little-endian:
//   0  "VXCI"           magic
//   4  u32 version      1: the chunker of chunker.h (its gear table and masks), SHA-256
//   8  u64 file size
//  16  u32 min, avg, max  the chunker's parameters
//  28  u32 chunk count
//  32  count x (u32 length, 32 bytes SHA-256)
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "delta/chunker.h"

namespace vxo::delta {

using ChunkHash = std::array<uint8_t, 32>;

struct Chunk {
  uint32_t length = 0;
  ChunkHash hash{};
  friend bool operator==(const Chunk&, const Chunk&) = default;
};

struct ChunkIndex {
  uint64_t fileSize = 0;
  ChunkerParams params = kChunkerParams;
  std::vector<Chunk> chunks = {};

  friend bool operator==(const ChunkIndex&, const ChunkIndex&) = default;
};

inline constexpr std::string_view kIndexMagic = "VXCI";
inline constexpr uint32_t kIndexVersion = 1;
inline constexpr size_t kIndexHeaderBytes = 32;
inline constexpr size_t kIndexEntryBytes = 4 + 32;

// The bytes of an index (its chunks as given; Decode's rules are not applied).
std::string EncodeChunkIndex(const ChunkIndex& index);

// Reads an index strictly: refused unless the magic, version and parameters are this
// launcher's, the file size is `fileSize` (the published size of the file it belongs
// to), the chunk count is one the size allows (at most size / min + 1; none only for an
// empty file), the chunks cover the file exactly (each 1 to max bytes, below min only
// the last, lengths adding up to the size and never beyond it), and no byte follows the
// last chunk. Errors read "chunk index: ...".
[[nodiscard]] Result<ChunkIndex> DecodeChunkIndex(std::string_view bytes, uint64_t fileSize);

// The offset of every chunk, in order.
std::vector<uint64_t> Offsets(const ChunkIndex& index);

// The SHA-256 of one chunk's bytes.
ChunkHash HashChunk(std::span<const uint8_t> bytes);

// Builds the index of a stream fed in blocks of any size (the same bytes give the same
// index however they are split): the cuts and each chunk's SHA-256 in one pass, so that
// it can ride on a read done for another reason (the publishing tool's copy and SHA-512,
// a check's SHA-512).
class IndexBuilder {
 public:
  explicit IndexBuilder(ChunkerParams params = kChunkerParams);
  ~IndexBuilder();
  IndexBuilder(IndexBuilder&&) noexcept;
  IndexBuilder& operator=(IndexBuilder&&) noexcept;

  void Feed(std::string_view bytes);
  // The index of everything fed; the builder starts over empty.
  ChunkIndex Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vxo::delta
