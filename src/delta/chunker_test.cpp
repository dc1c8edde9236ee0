#include "delta/chunker.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <numeric>

#include "delta/chunk_index.h"
#include "delta/test_data.h"

namespace vxo::delta {
namespace {

using testdata::Bytes;

// The cuts as fed in blocks of `block` bytes (0: sizes that vary from 1 byte to 300 KB).
std::vector<uint32_t> cutInBlocks(const std::string& data, size_t block) {
  Cutter cutter;
  std::vector<uint32_t> lengths;
  uint32_t current = 0;
  size_t at = 0, turn = 0;
  while (at < data.size()) {
    size_t n = block != 0 ? block : std::vector<size_t>{1, 3, 4095, 65536, 300001, 17}[turn++ % 6];
    auto piece = Bytes(data).subspan(at, std::min(n, data.size() - at));
    at += piece.size();
    while (!piece.empty()) {
      auto step = cutter.Next(piece);
      current += static_cast<uint32_t>(step.consumed);
      piece = piece.subspan(step.consumed);
      if (step.cut) lengths.push_back(current), current = 0;
    }
  }
  EXPECT_EQ(cutter.Pending(), current);
  if (current > 0) lengths.push_back(current);
  return lengths;
}

TEST(Chunker, CutsDependOnTheBytesOnlyAndStayWithinTheirLimits) {
  const std::string pack = testdata::PackLike(8 << 20);
  const struct {
    const char* name;
    std::string data;
  } cases[] = {
      {"pack", pack},
      {"zeros", std::string(3 << 20, '\0')},  // no pattern at all: every cut forced at max
      {"short", pack.substr(0, 1000)},
      {"min + 1", pack.substr(0, kChunkerParams.min + 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> whole = Cut(Bytes(c.data));
    EXPECT_EQ(std::accumulate(whole.begin(), whole.end(), uint64_t{0}), c.data.size());
    for (size_t i = 0; i < whole.size(); ++i) {
      EXPECT_LE(whole[i], kChunkerParams.max) << i;
      if (i + 1 < whole.size()) {
        EXPECT_GE(whole[i], kChunkerParams.min) << i;
      }
    }
    for (size_t block : {size_t{1}, size_t{4096}, size_t{1} << 20, size_t{0}}) {
      if (block == 1 && c.data.size() > (1 << 20)) continue;  // slow under the sanitizers, shown by the others
      EXPECT_EQ(cutInBlocks(c.data, block), whole) << "blocks of " << block;
    }
    // The same index however the bytes come.
    IndexBuilder a, b;
    a.Feed(c.data);
    for (size_t at = 0; at < c.data.size(); at += 77777) b.Feed(std::string_view(c.data).substr(at, 77777));
    ChunkIndex ia = a.Finish(), ib = b.Finish();
    EXPECT_EQ(ia, ib);
    ASSERT_EQ(ia.chunks.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(ia.chunks[i].length, whole[i]);
  }
  EXPECT_EQ(Cut(Bytes(cases[1].data)), std::vector<uint32_t>(12, kChunkerParams.max));
  EXPECT_TRUE(Cut({}).empty());

  // Sizes gather around the average.
  const std::vector<uint32_t> lengths = Cut(Bytes(pack));
  const double mean = static_cast<double>(pack.size()) / static_cast<double>(lengths.size());
  EXPECT_GT(mean, 0.75 * kChunkerParams.avg);
  EXPECT_LT(mean, 1.5 * kChunkerParams.avg);
}

// An edit changes the chunk it falls in and, where it moves that chunk's end across a
// mask's boundary, one or two after it: every other chunk of the old file is a chunk of
// the new one, and the cuts after the edit are where they were.
TEST(Chunker, AnEditMovesNoLaterCut) {
  const std::string old = testdata::PackLike(6 << 20, 2);
  const struct {
    const char* name;
    std::string changed;
    size_t edits;
  } cases[] = {
      {"1000 bytes inserted", testdata::Inserted(old, 3'000'000, 1000), 1},
      {"1000 bytes removed", old.substr(0, 2'000'000) + old.substr(2'001'000), 1},
      {"three 4 KiB rewrites", testdata::Rewritten(old, {100'000, 2'500'000, 5'000'000}), 3},
      {"bytes before the start", std::string(1000, 'x') + old, 1},
  };
  IndexBuilder builder;
  builder.Feed(old);
  const ChunkIndex before = builder.Finish();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    builder.Feed(c.changed);
    const ChunkIndex after = builder.Finish();
    size_t kept = 0;
    for (const Chunk& chunk : before.chunks) kept += std::ranges::count(after.chunks, chunk) > 0;
    EXPECT_GE(kept + 3 * c.edits, before.chunks.size());
    // The tail after the last edit is the same chunks in the same order.
    const size_t tail = 10;
    ASSERT_GT(before.chunks.size(), tail);
    EXPECT_TRUE(std::equal(before.chunks.end() - tail, before.chunks.end(), after.chunks.end() - tail));
  }
}

}  // namespace
}  // namespace vxo::delta
