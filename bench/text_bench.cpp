// Start-up text work: parsing the compiled-in configuration and formatting messages.
#include <benchmark/benchmark.h>

#include "assets/fs.h"
#include "base/fmt.h"
#include "config/properties.h"

namespace {

// The text is fetched once before the loop, so the rate covers parsing alone.
void BM_ParseEmbeddedProperties(benchmark::State& state) {
  std::string_view text = vxo::assets::Embedded().ReadFile("app.properties").value();
  for (auto _ : state) benchmark::DoNotOptimize(vxo::config::ParseProperties(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseEmbeddedProperties);

// Mixes numbered and plain arguments: the first two are picked by index, and the plain %q then
// takes the third, the file name.
void BM_SprintfPositional(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(vxo::Sprintf("Checking files... (%[1]d / %[2]d) %q", 1234, 5678, "file name.bin"));
  }
}
BENCHMARK(BM_SprintfPositional);

}  // namespace
