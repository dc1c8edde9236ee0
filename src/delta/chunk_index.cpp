/*
 * Builds, writes and reads chunk indexes. IndexBuilder passes a stream to the Cutter and hashes
 * the same bytes alongside, closing a chunk's digest at each cut; EncodeChunkIndex turns the
 * result into bytes. DecodeChunkIndex goes the other way and checks the fields in an order where
 * each step relies on the ones before it. It accepts only kChunkerParams, while the builder takes
 * any parameters.
 */
#include "delta/chunk_index.h"

#include <openssl/evp.h>

#include <cstring>

#include "base/fmt.h"

namespace vxo::delta {
namespace {

// Shifting instead of copying memory gives the same little-endian bytes on every host: 1 becomes
// 01 00 00 00.
void putU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
void putU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
// Doesn't check the length: the caller makes sure that 4 bytes exist at `at`. The cast to uint8_t
// keeps bytes from 0x80 up from being sign-extended over the higher bits.
uint32_t getU32(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}
uint64_t getU64(std::string_view b, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

Error bad(std::string message) { return Error("chunk index: " + std::move(message)); }

}  // namespace

std::string EncodeChunkIndex(const ChunkIndex& index) {
  std::string out;
  out.reserve(kIndexHeaderBytes + index.chunks.size() * kIndexEntryBytes);
  out += kIndexMagic;
  putU32(out, kIndexVersion);
  putU64(out, index.fileSize);
  putU32(out, index.params.min);
  putU32(out, index.params.avg);
  putU32(out, index.params.max);
  putU32(out, static_cast<uint32_t>(index.chunks.size()));
  for (const Chunk& c : index.chunks) {
    putU32(out, c.length);
    out.append(reinterpret_cast<const char*>(c.hash.data()), c.hash.size());
  }
  return out;
}

Result<ChunkIndex> DecodeChunkIndex(std::string_view b, uint64_t fileSize) {
  // Comes first, because the header fields below are read at fixed positions.
  if (b.size() < kIndexHeaderBytes) return Fail(bad(Sprintf("%d bytes are too few for the header", b.size())));
  if (b.substr(0, 4) != kIndexMagic) return Fail(bad("not a chunk index (wrong magic)"));
  if (uint32_t v = getU32(b, 4); v != kIndexVersion) return Fail(bad(Sprintf("version %d is not supported", v)));
  ChunkIndex index;
  index.fileSize = getU64(b, 8);
  index.params = {getU32(b, 16), getU32(b, 20), getU32(b, 24)};
  if (index.params != kChunkerParams) {
    return Fail(bad(Sprintf("chunker parameters %d/%d/%d are not the launcher's %d/%d/%d", index.params.min,
                            index.params.avg, index.params.max, kChunkerParams.min, kChunkerParams.avg,
                            kChunkerParams.max)));
  }
  if (index.fileSize != fileSize) {
    return Fail(bad(Sprintf("it describes %d bytes, but the file has %d", index.fileSize, fileSize)));
  }
  const uint64_t count = getU32(b, 28);
  // Every chunk but the last has at least min bytes. With a min of 10, a file of 25 bytes allows
  // 25 / 10 + 1 = 3 chunks, such as 10, 10 and 5.
  const uint64_t most = fileSize == 0 ? 0 : fileSize / kChunkerParams.min + 1;
  // Bounds the count by the known file size before the resize below allocates for it. The second
  // part refuses chunks for an empty file and a filled file without chunks.
  if (count > most || (count == 0) != (fileSize == 0)) {
    return Fail(bad(Sprintf("%d chunks cannot cut a file of %d bytes", count, fileSize)));
  }
  const uint64_t body = b.size() - kIndexHeaderBytes;
  // Equality refuses both a truncated body and extra bytes, and keeps the reads in the loop within
  // `b`. A 32-bit count times 36 can't overflow 64 bits.
  if (body != count * kIndexEntryBytes) {
    return Fail(bad(Sprintf("%d chunks need %d bytes after the header, not %d", count, count * kIndexEntryBytes, body)));
  }
  index.chunks.resize(count);
  uint64_t offset = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const size_t at = kIndexHeaderBytes + i * kIndexEntryBytes;
    Chunk& c = index.chunks[i];
    c.length = getU32(b, at);
    std::memcpy(c.hash.data(), b.data() + at + 4, c.hash.size());
    const bool last = i + 1 == count;
    if (c.length == 0 || c.length > kChunkerParams.max || (!last && c.length < kChunkerParams.min)) {
      return Fail(bad(Sprintf("chunk %d has %d bytes, outside %d to %d", i, c.length, last ? 1 : kChunkerParams.min,
                              kChunkerParams.max)));
    }
    // Compares with what is left of the file; offset never passes fileSize, because each earlier
    // chunk went through this check, so the subtraction can't wrap.
    if (c.length > fileSize - offset) {
      return Fail(bad(Sprintf("chunk %d (%d bytes at %d) reaches beyond the file's %d bytes", i, c.length, offset,
                              fileSize)));
    }
    offset += c.length;
  }
  // Only a sum that is too small gets here; one that is too large was refused in the loop.
  if (offset != fileSize) return Fail(bad(Sprintf("the chunks cover %d of the file's %d bytes", offset, fileSize)));
  return index;
}

// Each offset is the sum of the lengths before it: lengths 5, 3 and 4 give 0, 5 and 8. The end of
// the last chunk isn't listed.
std::vector<uint64_t> Offsets(const ChunkIndex& index) {
  std::vector<uint64_t> out;
  out.reserve(index.chunks.size());
  uint64_t at = 0;
  for (const Chunk& c : index.chunks) {
    out.push_back(at);
    at += c.length;
  }
  return out;
}

ChunkHash HashChunk(std::span<const uint8_t> bytes) {
  ChunkHash h{};
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), h.data(), &len, EVP_sha256(), nullptr);
  return h;
}

// Between calls, md has hashed exactly the bytes that the cutter counts as pending, those since
// the last cut.
struct IndexBuilder::State {
  Cutter cutter;
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ChunkIndex index;
  explicit State(ChunkerParams p) : cutter(p) {
    index.params = p;
    EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
  }
  ~State() { EVP_MD_CTX_free(md); }
  // The length comes from the caller, since the cutter may have moved on to the next chunk. A
  // finished digest takes no more data until it is initialised again.
  void endChunk(uint32_t length) {
    Chunk c{.length = length};
    unsigned int len = 0;
    EVP_DigestFinal_ex(md, c.hash.data(), &len);
    EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
    index.chunks.push_back(c);
  }
};

// The special members are defined here because unique_ptr needs the complete State to delete it. A
// builder that was moved from holds null and must be assigned to before Feed or Finish.
IndexBuilder::IndexBuilder(ChunkerParams params) : state_(std::make_unique<State>(params)) {}
IndexBuilder::~IndexBuilder() = default;
IndexBuilder::IndexBuilder(IndexBuilder&&) noexcept = default;
IndexBuilder& IndexBuilder::operator=(IndexBuilder&&) noexcept = default;

void IndexBuilder::Feed(std::string_view bytes) {
  auto data = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  State& s = *state_;
  s.index.fileSize += data.size();
  while (!data.empty()) {
    // The length before the step: at a cut the cutter has already started the next chunk.
    const uint32_t before = s.cutter.Pending();
    auto step = s.cutter.Next(data);
    // The digest must take the consumed bytes before endChunk closes it. With 700 bytes pending
    // and a cut after 324 more, the chunk's length is 1024.
    EVP_DigestUpdate(s.md, data.data(), step.consumed);
    if (step.cut) s.endChunk(before + static_cast<uint32_t>(step.consumed));
    data = data.subspan(step.consumed);
  }
}

ChunkIndex IndexBuilder::Finish() {
  State& s = *state_;
  // What follows the last cut becomes the final chunk, even below min. With nothing pending no
  // chunk is added, as DecodeChunkIndex refuses a length of 0.
  if (uint32_t rest = s.cutter.Pending(); rest > 0) s.endChunk(rest);
  ChunkIndex out = std::move(s.index);
  // Taken from `out`, because replacing state_ destroys the State that `s` refers to. The new one
  // resets cutter, digest and index together.
  const ChunkerParams params = out.params;
  state_ = std::make_unique<State>(params);
  return out;
}

}  // namespace vxo::delta
