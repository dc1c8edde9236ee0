/*
 * Checks the chunk index format from both sides: what the builder cuts must survive encoding and
 * decoding unchanged, and a damaged encoding must be refused with one exact message. The refusal
 * cases start from a small hand-made index, encode it once, then patch single fields of the bytes
 * at fixed offsets. The decoder is also given the file's size separately, so a case can make the
 * two disagree.
 */
#include "delta/chunk_index.h"

#include <gtest/gtest.h>

#include <functional>

#include "delta/test_data.h"

namespace vxo::delta {
namespace {

// The expected messages below spell these out as 16384 and 262144, so changing the parameters
// means rewriting those texts.
constexpr uint32_t kMin = kChunkerParams.min, kMax = kChunkerParams.max;

ChunkIndex indexOf(const std::vector<uint32_t>& lengths) {
  ChunkIndex index;
  for (uint32_t n : lengths) {
    Chunk c{.length = n};
    // Counted before the push, so chunk 0 is filled with 1s, chunk 1 with 2s; the byte wraps after
    // 255 chunks.
    c.hash.fill(static_cast<uint8_t>(index.chunks.size() + 1));
    index.chunks.push_back(c);
    index.fileSize += n;
  }
  return index;
}

// Overwrites four bytes in little-endian order and never grows the string, so at + 4 must lie
// within it. For example, 32768 becomes 00 80 00 00.
void setU32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

TEST(ChunkIndex, RoundTripsWhatTheBuilderCuts) {
  const std::string data = testdata::PackLike(3 << 20);
  IndexBuilder builder;
  builder.Feed(data);
  const ChunkIndex index = builder.Finish();
  const std::string bytes = EncodeChunkIndex(index);
  EXPECT_EQ(bytes.size(), kIndexHeaderBytes + index.chunks.size() * kIndexEntryBytes);
  auto decoded = DecodeChunkIndex(bytes, data.size());
  // Must stop the test here, since the next line dereferences the result.
  ASSERT_TRUE(decoded) << decoded.error().Message();
  EXPECT_EQ(*decoded, index);
  // Each chunk's hash is the SHA-256 of its bytes, at the offset its lengths give.
  const std::vector<uint64_t> offsets = Offsets(index);
  for (size_t i = 0; i < index.chunks.size(); ++i) {
    EXPECT_EQ(index.chunks[i].hash, HashChunk(testdata::Bytes(data).subspan(offsets[i], index.chunks[i].length)));
  }
  // An empty file has an index without chunks.
  EXPECT_EQ(DecodeChunkIndex(EncodeChunkIndex(ChunkIndex{}), 0)->chunks.size(), 0u);
}

TEST(ChunkIndex, HostileIndexesAreRefused) {
  // Three chunks: min, max, and a short last one.
  const ChunkIndex good = indexOf({kMin, kMax, 100});
  // 16384 + 262144 + 100 = 278628, the size the messages quote.
  const uint64_t size = good.fileSize;
  const std::string valid = EncodeChunkIndex(good);
  // The unedited bytes must decode, or a refusal below would prove nothing about its edit.
  ASSERT_TRUE(DecodeChunkIndex(valid, size));
  // An entry starts with its chunk's length, so setU32 at one of these offsets changes the length
  // and leaves the hash alone. Three entries take 108 bytes, 36 each.
  const size_t entry0 = kIndexHeaderBytes, entry1 = entry0 + kIndexEntryBytes, entry2 = entry1 + kIndexEntryBytes;
  struct Case {
    const char* name;
    std::function<void(std::string&)> edit;
    // The size handed to the decoder, not the one written in the header.
    uint64_t fileSize;
    std::string error;
  };
  const Case cases[] = {
      {"too short for a header", [](std::string& b) { b.resize(31); }, size,
       "chunk index: 31 bytes are too few for the header"},
      {"wrong magic", [](std::string& b) { b[0] = 'X'; }, size, "chunk index: not a chunk index (wrong magic)"},
      {"another version", [](std::string& b) { setU32(b, 4, 2); }, size, "chunk index: version 2 is not supported"},
      {"other parameters", [](std::string& b) { setU32(b, 20, 32768); }, size,
       "chunk index: chunker parameters 16384/32768/262144 are not the launcher's 16384/65536/262144"},
      {"another file's size", [](std::string&) {}, size + 1,
       "chunk index: it describes 278628 bytes, but the file has 278629"},
      {"trailing bytes", [](std::string& b) { b += '\0'; }, size,
       "chunk index: 3 chunks need 108 bytes after the header, not 109"},
      {"a chunk cut off", [](std::string& b) { b.resize(b.size() - 1); }, size,
       "chunk index: 3 chunks need 108 bytes after the header, not 107"},
      {"more chunks than the size allows", [](std::string& b) { setU32(b, 28, 0xffffffff); }, size,
       "chunk index: 4294967295 chunks cannot cut a file of 278628 bytes"},
      {"no chunks for a file", [&](std::string& b) { b = EncodeChunkIndex(ChunkIndex{.fileSize = size}); }, size,
       "chunk index: 0 chunks cannot cut a file of 278628 bytes"},
      {"an empty chunk", [&](std::string& b) { setU32(b, entry2, 0); }, size,
       "chunk index: chunk 2 has 0 bytes, outside 1 to 262144"},
      {"a chunk beyond max", [&](std::string& b) { setU32(b, entry1, kMax + 1); }, size,
       "chunk index: chunk 1 has 262145 bytes, outside 16384 to 262144"},
      {"a short chunk before the last", [&](std::string& b) { setU32(b, entry0, kMin - 1); }, size,
       "chunk index: chunk 0 has 16383 bytes, outside 16384 to 262144"},
      // Lengths only: chunks cannot overlap or leave holes, but their sum can miss the size.
      {"chunks reaching beyond the file", [&](std::string& b) { setU32(b, entry2, 101); }, size,
       "chunk index: chunk 2 (101 bytes at 278528) reaches beyond the file's 278628 bytes"},
      {"chunks short of the file", [&](std::string& b) { setU32(b, entry2, 99); }, size,
       "chunk index: the chunks cover 278627 of the file's 278628 bytes"},
      {"a huge size, chunks short of it",
       [&](std::string& b) {
         // Writes 0x7fffffffffffffff little-endian into the header's size field, equal to the size
         // passed in, so the size comparison holds and the sum of the lengths is what fails.
         for (int i = 0; i < 8; ++i) b[8 + static_cast<size_t>(i)] = static_cast<char>(i == 7 ? 0x7f : 0xff);
       },
       0x7fffffffffffffffull, "chunk index: the chunks cover 278628 of the file's 9223372036854775807 bytes"},
  };
  for (const Case& c : cases) {
    // A fresh copy, so edits do not pile up from case to case.
    std::string bytes = valid;
    c.edit(bytes);
    auto r = DecodeChunkIndex(bytes, c.fileSize);
    ASSERT_FALSE(r) << c.name;
    // Comparing the whole text also pins the order of the checks: a count of 4294967295 disagrees
    // with the body's length too, yet must be reported against the file size.
    EXPECT_EQ(r.error().Message(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace vxo::delta
