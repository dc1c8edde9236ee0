#include "delta/plan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "delta/test_data.h"

namespace vxo::delta {
namespace {

ChunkIndex indexOf(std::string_view data) {
  IndexBuilder b;
  b.Feed(data);
  return b.Finish();
}

// The new file put together as a launcher would: reused runs read from the local files,
// fetched ranges from the new file, and nothing else.
std::string assemble(const DeltaPlan& plan, uint64_t size, const std::vector<const std::string*>& sources,
                     const std::string& remote) {
  std::string out(size, '\0');
  std::vector<uint8_t> filled(size, 0);
  size_t twice = 0;
  auto put = [&](uint64_t at, std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      twice += filled[at + i];
      out[at + i] = bytes[i];
      filled[at + i] = 1;
    }
  };
  for (const Reuse& r : plan.reuse) put(r.at, std::string_view(*sources.at(r.from.source)).substr(r.from.offset, r.length));
  for (const Range& f : plan.fetch) put(f.offset, std::string_view(remote).substr(f.offset, f.length));
  EXPECT_EQ(std::ranges::count(filled, 0), 0) << "bytes left unwritten";
  EXPECT_EQ(twice, 0u) << "bytes written twice";
  return out;
}

// A 2,000-file update's typical changes to one large file: the plan fetches the touched
// chunks only, and what it reuses and fetches makes the new file.
TEST(DeltaPlan, ScatteredRewritesAndAnInsertionFetchOnlyTheTouchedChunks) {
  const std::string old = testdata::PackLike(8 << 20, 3);
  const struct {
    const char* name;
    std::string changed;
    size_t touched;  // chunks an edit may touch, at most
  } cases[] = {
      {"1000 bytes inserted", testdata::Inserted(old, 3'777'777, 1000), 3},
      {"four 4 KiB rewrites", testdata::Rewritten(old, {500'000, 2'500'000, 4'500'000, 7'500'000}), 8},
      {"unchanged", old, 0},
  };
  LocalChunks local;
  local.Add(0, indexOf(old));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChunkIndex wanted = indexOf(c.changed);
    const DeltaPlan plan = MakePlan(wanted, local, {.wholeTransfer = c.changed.size()});
    EXPECT_TRUE(plan.worthIt);
    EXPECT_LE(plan.fetchBytes, c.touched * kChunkerParams.max);
    EXPECT_LE(plan.fetch.size(), c.touched);
    EXPECT_EQ(plan.fetchBytes + plan.reusedBytes, c.changed.size());
    EXPECT_EQ(plan.cost, plan.fetchBytes + kRequestCost * plan.fetch.size());
    EXPECT_EQ(assemble(plan, c.changed.size(), {&old}, c.changed), c.changed);
    // Runs that follow on in the old file are one: an insertion leaves two of them.
    EXPECT_LE(plan.reuse.size(), plan.fetch.size() + 1);
  }
}

// Chunks of known lengths and hashes: an index whose chunk i has hash i.
ChunkIndex syntheticIndex(const std::vector<uint32_t>& lengths, int firstHash = 0) {
  ChunkIndex index;
  for (uint32_t n : lengths) {
    Chunk c{.length = n};
    c.hash.fill(static_cast<uint8_t>(firstHash + static_cast<int>(index.chunks.size())));
    index.chunks.push_back(c);
    index.fileSize += n;
  }
  return index;
}

TEST(DeltaPlan, MissingRangesCloserThanARequestAreFetchedAsOne) {
  constexpr uint32_t K = 1024;
  // Five 64 KiB chunks and a 16 KiB one; `have` says which are local (at their own offset).
  const ChunkIndex wanted = syntheticIndex({64 * K, 16 * K, 64 * K, 64 * K, 64 * K, 64 * K});
  const struct {
    const char* name;
    std::vector<bool> have;
    uint64_t requestCost;
    std::vector<Range> fetch;
  } cases[] = {
      {"missing neighbours make one range", {true, true, false, false, true, true}, kRequestCost,
       {{80 * K, 128 * K}}},
      {"a 16 KiB gap is cheaper than a request", {false, true, false, true, true, true}, kRequestCost,
       {{0, 144 * K}}},
      {"a 128 KiB gap is not", {false, true, true, true, false, true}, kRequestCost,
       {{0, 64 * K}, {208 * K, 64 * K}}},
      {"unless requests cost more", {false, true, true, true, false, true}, 200 * K, {{0, 272 * K}}},
      {"free requests merge nothing", {false, true, false, true, true, true}, 0, {{0, 64 * K}, {80 * K, 64 * K}}},
      {"all local", {true, true, true, true, true, true}, kRequestCost, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalChunks local;
    uint64_t at = 0;
    for (size_t i = 0; i < wanted.chunks.size(); ++i) {
      if (c.have[i]) local.Add(0, at, wanted.chunks[i]);
      at += wanted.chunks[i].length;
    }
    const DeltaPlan plan = MakePlan(wanted, local, {.requestCost = c.requestCost, .wholeTransfer = wanted.fileSize});
    EXPECT_EQ(plan.fetch, c.fetch);
    uint64_t fetched = 0;
    for (const Range& r : c.fetch) fetched += r.length;
    EXPECT_EQ(plan.fetchBytes, fetched);
    EXPECT_EQ(plan.reusedBytes, wanted.fileSize - fetched);
  }
}

TEST(DeltaPlan, ADeltaCostingMoreThanHalfTheWholeDownloadIsNotWorthIt) {
  constexpr uint32_t K = 1024;
  const ChunkIndex wanted = syntheticIndex(std::vector<uint32_t>(10, 64 * K));  // 640 KiB
  LocalChunks local;
  for (size_t i = 0; i < 6; ++i) local.Add(0, i * 64 * K, wanted.chunks[i]);  // the first 384 KiB
  // Fetched: 256 KiB in one request, 320 KiB as the costs count it.
  const struct {
    uint64_t wholeTransfer;
    bool worthIt;
  } cases[] = {{640 * K, true}, {640 * K - 1, false}, {300 * K, false}, {0, false}};
  for (const auto& c : cases) {
    const DeltaPlan plan = MakePlan(wanted, local, {.wholeTransfer = c.wholeTransfer});
    EXPECT_EQ(plan.cost, 320 * K);
    EXPECT_EQ(plan.worthIt, c.worthIt) << c.wholeTransfer;
  }
  // Nothing to fetch costs nothing, even against an empty whole download.
  EXPECT_TRUE(MakePlan(syntheticIndex({}), local, {.wholeTransfer = 0}).worthIt);
}

// A file assembled from parts of two others (a pack rebuilt from two), and the same
// chunk in two places: the first source added is the one read.
TEST(DeltaPlan, ChunksAreReusedFromOtherFilesTheFirstSourcePreferred) {
  const std::string a = testdata::PackLike(4 << 20, 4), b = testdata::PackLike(4 << 20, 5);
  const std::string merged = a.substr(0, 2 << 20) + b.substr(1 << 20);
  const ChunkIndex ia = indexOf(a), ib = indexOf(b);
  LocalChunks local;
  local.Add(0, ia);
  local.Add(1, ib);
  local.Add(2, ia);  // a copy of a, added last
  EXPECT_EQ(local.Size(), ia.chunks.size() + ib.chunks.size());
  const DeltaPlan plan = MakePlan(indexOf(merged), local, {.wholeTransfer = merged.size()});
  EXPECT_TRUE(plan.worthIt);
  EXPECT_LE(plan.fetchBytes, 2u * kChunkerParams.max);  // where the two meet, and where b was cut
  EXPECT_EQ(assemble(plan, merged.size(), {&a, &b, &a}, merged), merged);
  for (const Reuse& r : plan.reuse) EXPECT_NE(r.from.source, 2u);
  ASSERT_FALSE(plan.reuse.empty());
  EXPECT_EQ(plan.reuse.front().from, (Location{0, 0}));
  EXPECT_EQ(plan.reuse.back().from.source, 1u);
}

}  // namespace
}  // namespace vxo::delta
