// The chunker's speed and what its chunk sizes buy: cutting alone, cutting with each
// chunk's SHA-256 (what the publishing tool adds to a file's copy and SHA-512), the
// SHA-512 beside them; and, per parameter set, the chunk count and the share of a file
// that a changed version reuses (4 KiB rewritten at 8 places, or 1,000 bytes inserted),
// with the bytes the delta would fetch.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "delta/chunk_index.h"
#include "delta/plan.h"
#include "delta/test_data.h"

namespace vxo::delta {
namespace {

const std::string& data() {
  static const std::string d = testdata::PackLike(64 << 20, 7);
  return d;
}

void BM_Cut(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Cut(testdata::Bytes(data())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data().size()));
}
BENCHMARK(BM_Cut)->Unit(benchmark::kMillisecond);

void BM_CutAndHash(benchmark::State& state) {
  IndexBuilder b;
  for (auto _ : state) {
    for (size_t at = 0; at < data().size(); at += 1 << 20) b.Feed(std::string_view(data()).substr(at, 1 << 20));
    benchmark::DoNotOptimize(b.Finish());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data().size()));
}
BENCHMARK(BM_CutAndHash)->Unit(benchmark::kMillisecond);

void digest(benchmark::State& state, const EVP_MD* md) {
  for (auto _ : state) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, md, nullptr);
    for (size_t at = 0; at < data().size(); at += 1 << 20) EVP_DigestUpdate(ctx, data().data() + at, 1 << 20);
    unsigned char out[64];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx, out, &n);
    EVP_MD_CTX_free(ctx);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data().size()));
}
void BM_SHA512(benchmark::State& state) { digest(state, EVP_sha512()); }
void BM_SHA256(benchmark::State& state) { digest(state, EVP_sha256()); }
BENCHMARK(BM_SHA512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SHA256)->Unit(benchmark::kMillisecond);

// Chunks of the old and the new file by hash, the cuts made with `params`.
ChunkIndex indexOf(const std::string& d, ChunkerParams params) {
  ChunkIndex index{.fileSize = d.size(), .params = params};
  uint64_t at = 0;
  for (uint32_t n : Cut(testdata::Bytes(d), params)) {
    index.chunks.push_back({n, HashChunk(testdata::Bytes(d).subspan(at, n))});
    at += n;
  }
  return index;
}

void BM_Reuse(benchmark::State& state) {
  const uint32_t avg = static_cast<uint32_t>(state.range(0)) * 1024;
  const ChunkerParams params{avg / 4, avg, avg * 4};
  const std::string& old = data();
  const std::string changed = state.range(1) == 0
                                  ? testdata::Rewritten(old, {1 << 20, 9 << 20, 17 << 20, 25 << 20, 33 << 20,
                                                              41 << 20, 49 << 20, 57 << 20})
                                  : testdata::Inserted(old, 30'000'000, 1000);
  LocalChunks local;
  local.Add(0, indexOf(old, params));
  ChunkIndex wanted;
  for (auto _ : state) wanted = indexOf(changed, params);
  const DeltaPlan plan = MakePlan(wanted, local, {.wholeTransfer = changed.size()});
  size_t reused = 0;
  for (const Chunk& c : wanted.chunks) reused += local.Find(c) != nullptr;
  state.counters["chunks"] = static_cast<double>(wanted.chunks.size());
  state.counters["reusedChunks%"] = 100.0 * static_cast<double>(reused) / static_cast<double>(wanted.chunks.size());
  state.counters["fetchKiB"] = static_cast<double>(plan.fetchBytes) / 1024;
  state.counters["requests"] = static_cast<double>(plan.fetch.size());
  state.counters["indexKiB"] =
      static_cast<double>(kIndexHeaderBytes + wanted.chunks.size() * kIndexEntryBytes) / 1024;
}
// avg KiB (min avg/4, max avg*4); 0: 4 KiB rewritten at 8 places, 1: 1,000 bytes inserted.
BENCHMARK(BM_Reuse)->ArgsProduct({{16, 32, 64, 128, 256}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vxo::delta
