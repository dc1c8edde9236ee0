// Text on the hot path of every frame that changes the status line: measuring and
// drawing it with the compiled-in face.
#include <benchmark/benchmark.h>

#include "ui/gfx/text.h"

namespace vxo::ui::gfx {
namespace {

const char* const kStatus = "Проверка файлов: 1204 из 3410 (117.7MB, 10Mbit/s)";

void BM_MeasureStatusLine(benchmark::State& state) {
  auto fonts = NewFontSet({});
  for (auto _ : state) benchmark::DoNotOptimize(MeasureText(*fonts, kStatus, 8));
}
BENCHMARK(BM_MeasureStatusLine);

void BM_DrawStatusLine(benchmark::State& state) {
  auto fonts = NewFontSet({});
  RGBA img = RGBA::New(Rect::XYWH(0, 0, 800, 24));
  const TextStyle style = DefaultLabelStyle();  // with its shadow: two passes
  for (auto _ : state) {
    DrawTextWithFonts(img, *fonts, kStatus, img.Bounds, style);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawStatusLine);

void BM_WrapMessage(benchmark::State& state) {
  auto fonts = NewFontSet({});
  const char* message =
      "Не удалось проверить файлы клиента: соединение прервано. Проверьте подключение к сети и попробуйте ещё раз.";
  for (auto _ : state) benchmark::DoNotOptimize(WrapLines(*fonts, message, 300, 10));
}
BENCHMARK(BM_WrapMessage);

}  // namespace
}  // namespace vxo::ui::gfx
