// Reading a published file list: signature check and parse of the signed bytes, for a
// list the size of the real client's (2,000 files) and a large one (100,000 files). The
// counters give the document's size and the most heap the reading held at once
// (peakBytes, and peakPerDoc: that peak over the document's size).
//
//   taskset -c 13,14 build-release/bench_manifest
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "base/fmt.h"
#include "heap_count.h"
#include "manifest/manifest.h"
#include "manifest/sign.h"
#include "signer.h"

namespace {

// Realistic entries: a path in a few folders, a size, one SHA-512, a source relative to
// the list's address, every third file also offered xz-compressed.
std::string makeFileList(int files) {
  std::string doc = R"({"type":"english","version":"7","files_list":[)";
  doc.reserve(static_cast<size_t>(files) * 300);
  const char* hex = "0123456789ABCDEF";
  for (int i = 0; i < files; ++i) {
    if (i > 0) doc += ",";
    std::string hash(128, '0');
    for (size_t k = 0; k < hash.size(); ++k) hash[k] = hex[(static_cast<unsigned>(i) * 2654435761u >> (k % 28)) & 15];
    std::string path = vxo::Sprintf("part%d/sub%d/file%05d.bin", i % 7, i % 40, i);
    int64_t size = 1000 + (static_cast<int64_t>(i) * 7919) % 5000000;
    std::string sources = vxo::Sprintf(R"({"url":"files/%s","size":%d})", path, size);
    if (i % 3 == 0) sources = vxo::Sprintf(R"({"url":"files/%s.xz","size":%d,"type":"xz"},)", path, size / 3) + sources;
    doc += vxo::Sprintf(R"({"path":%q,"size":%d,"hash":[{"type":"SHA-512","value":%q}],"sources":[%s]})", path, size,
                        hash, sources);
  }
  return doc + "]}";
}

void BM_VerifyAndParseFileList(benchmark::State& state) {
  const std::string doc = makeFileList(static_cast<int>(state.range(0)));
  auto seed = vxo::publish::GenerateSeed().value();
  auto pub = vxo::publish::PublicKeyOf(seed).value();
  auto sig = vxo::publish::Sign(seed, doc).value();
  int64_t peak = 0;
  for (auto _ : state) {
    const int64_t before = heap_count::live.load();
    heap_count::peak.store(before);
    if (!vxo::manifest::VerifySignature(pub, doc, sig)) state.SkipWithError("signature");
    auto list = vxo::manifest::ParseFileList(doc, "https://updates.vxostrel.invalid/game/7/files_list.json");
    if (!list) state.SkipWithError(list.error().Message().c_str());
    benchmark::DoNotOptimize(list);
    peak = std::max(peak, heap_count::peak.load() - before);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.counters["docBytes"] = static_cast<double>(doc.size());
  state.counters["peakBytes"] = static_cast<double>(peak);
  state.counters["peakPerDoc"] = static_cast<double>(peak) / static_cast<double>(doc.size());
}
BENCHMARK(BM_VerifyAndParseFileList)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The signature check alone, the floor of the figure above: Ed25519 hashes the whole
// document with SHA-512.
void BM_VerifyFileList(benchmark::State& state) {
  const std::string doc = makeFileList(static_cast<int>(state.range(0)));
  auto seed = vxo::publish::GenerateSeed().value();
  auto pub = vxo::publish::PublicKeyOf(seed).value();
  auto sig = vxo::publish::Sign(seed, doc).value();
  for (auto _ : state) {
    if (!vxo::manifest::VerifySignature(pub, doc, sig)) state.SkipWithError("signature");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_VerifyFileList)->Arg(100000)->Unit(benchmark::kMillisecond);

// The general JSON reader's event pass alone, with a handler that keeps nothing: the
// floor of a file list reader built on its SAX interface (the one this launcher has is
// its own, for being faster than this floor).
struct NullHandler : nlohmann::json_sax<nlohmann::json> {
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

void BM_GeneralReaderEventsOnly(benchmark::State& state) {
  const std::string doc = makeFileList(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    NullHandler handler;
    if (!nlohmann::json::sax_parse(doc, &handler)) state.SkipWithError("parse");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_GeneralReaderEventsOnly)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

