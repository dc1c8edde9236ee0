// Reading a published file list the size of the real client's: 3,000 files, about
// 1 MB, signature check included.
#include <benchmark/benchmark.h>

#include <string>

#include "base/fmt.h"
#include "manifest/manifest.h"
#include "manifest/sign.h"
#include "signer.h"

namespace {

// Builds the JSON text of a list with the given number of files. Entry 41, for example, is
// Data/Pack001/Textures/file_00041.pak with size 100041 and an xz source of 50041 bytes.
std::string makeFileList(int files) {
  std::string doc = "{\"files_list\":[";
  for (int i = 0; i < files; ++i) {
    if (i > 0) doc += ",";
    // 128 hex digits make the 512 bits of a SHA-512 value; i % 6 keeps the letter within A to F.
    std::string hash(128, 'A' + i % 6);
    std::string path = vxo::Sprintf("Data/Pack%03d/Textures/file_%05d.pak", i % 40, i);
    doc += vxo::Sprintf(
        R"({"path":%q,"size":%d,"hash":[{"type":"SHA-512","value":%q}],"sources":[)"
        R"({"url":"https://updates.vxostrel.invalid/4.0.4/files/%s.xz","size":%d,"type":"xz"},)"
        R"({"url":"https://updates.vxostrel.invalid/4.0.4/files/%s","size":%d}]})",
        path, 100000 + i, hash, path, 50000 + i, path, 100000 + i);
  }
  return doc + "]}";
}

// The list is built and signed before the loop, so only checking and parsing are timed. The
// signature covers these exact bytes, so doc must not change after signing.
void BM_VerifyAndParseFileList(benchmark::State& state) {
  const std::string doc = makeFileList(static_cast<int>(state.range(0)));
  auto seed = vxo::publish::GenerateSeed().value();
  auto pub = vxo::publish::PublicKeyOf(seed).value();
  auto sig = vxo::publish::Sign(seed, doc).value();
  for (auto _ : state) {
    if (!vxo::manifest::VerifySignature(pub, doc, sig)) state.SkipWithError("signature");
    auto list = vxo::manifest::ParseFileList(doc);
    if (!list) state.SkipWithError(list.error().Message().c_str());
    benchmark::DoNotOptimize(list);
  }
  // Total bytes over all iterations, from which the library reports a rate.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.counters["docBytes"] = static_cast<double>(doc.size());
}
BENCHMARK(BM_VerifyAndParseFileList)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
