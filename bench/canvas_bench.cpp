// Drawing at the window's logical size: scaling a frame to a 1.5× display, compositing a
// full-size image, and tinting a full-size area.
#include <benchmark/benchmark.h>

#include <random>

#include "ui/gfx/canvas.h"
#include "ui/gfx/scale_axis.h"

namespace {

using vxo::ui::gfx::Canvas;
using vxo::ui::gfx::Color;
using vxo::ui::gfx::NewCanvas;
using vxo::ui::gfx::Rect;
using vxo::ui::gfx::RGBA;

// Art-like content: a third transparent, a third opaque, a third translucent.
RGBA artImage(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  RGBA img = RGBA::New(Rect::XYWH(0, 0, w, h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t kind = rng() % 3;
      uint8_t a = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(1 + rng() % 254);
      auto ch = [&] { return static_cast<uint8_t>(a == 0 ? 0 : rng() % (a + 1u)); };
      img.Set(x, y, Color{ch(), ch(), ch(), a});
    }
  }
  return img;
}

void BM_ScaleTo800x600To1200x900(benchmark::State& state) {
  Canvas c(artImage(800, 600, 1));
  RGBA frame = RGBA::New(Rect::XYWH(0, 0, 1200, 900));
  for (auto _ : state) {
    c.ScaleTo(frame);
    benchmark::DoNotOptimize(frame.Pix.data());
  }
}
BENCHMARK(BM_ScaleTo800x600To1200x900)->Unit(benchmark::kMillisecond);

// The same with narrower vectors: a processor with AVX2 but not AVX-512, and one with
// neither (two 128-bit halves per pixel).
void BM_ScaleTo800x600To1200x900AVX2(benchmark::State& state) {
  vxo::ui::gfx::limitScalingWidth(256);
  BM_ScaleTo800x600To1200x900(state);
  vxo::ui::gfx::limitScalingWidth(512);
}
BENCHMARK(BM_ScaleTo800x600To1200x900AVX2)->Unit(benchmark::kMillisecond);

void BM_ScaleTo800x600To1200x900Baseline(benchmark::State& state) {
  vxo::ui::gfx::limitScalingWidth(128);
  BM_ScaleTo800x600To1200x900(state);
  vxo::ui::gfx::limitScalingWidth(512);
}
BENCHMARK(BM_ScaleTo800x600To1200x900Baseline)->Unit(benchmark::kMillisecond);

void BM_DrawImage800x600(benchmark::State& state) {
  Canvas c(artImage(800, 600, 2));
  c.FillRect(c.Bounds(), Color{30, 40, 50, 255});
  const RGBA img = artImage(800, 600, 3);
  for (auto _ : state) {
    c.DrawImage(img, 0, 0);
    benchmark::DoNotOptimize(c.Image().Pix.data());
  }
}
BENCHMARK(BM_DrawImage800x600)->Unit(benchmark::kMillisecond);

void BM_TintOverOpaque800x600(benchmark::State& state) {
  Canvas c = NewCanvas(800, 600);
  c.FillRect(c.Bounds(), Color{30, 40, 50, 255});
  c.DrawImage(artImage(800, 600, 4), 0, 0);
  for (auto _ : state) {
    c.TintOverOpaque(c.Bounds(), Color{200, 150, 100, 255}, 77);
    benchmark::DoNotOptimize(c.Image().Pix.data());
  }
}
BENCHMARK(BM_TintOverOpaque800x600)->Unit(benchmark::kMillisecond);

}  // namespace
