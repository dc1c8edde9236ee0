// The frame composer at scale 1.5 (800×600 logical, 1200×900 device): an effects-only
// frame with 70 snow particles, a rebuild after one 120×40 button changed, and a full
// rebuild.
#include <benchmark/benchmark.h>

#include <random>

#include "ui/gfx/composer.h"

namespace {

using namespace vxo::ui::gfx;

// A launcher-like scene in three parts: an opaque picture below, thirteen rectangles above it, and
// flakes that move. The fixed seed repeats the same pixels and flake positions in every run, which
// keeps timings comparable.
struct Launcher : Parts {
  RGBA background = RGBA::New(Rect::XYWH(0, 0, 800, 600));
  RGBA flake = RGBA::New(Rect::XYWH(0, 0, 9, 9));
  std::vector<std::pair<Rect, Color>> buttons;
  std::vector<Point> snow;
  Color hover{40, 90, 160, 255};

  Launcher() {
    std::mt19937 rng(3);
    for (auto& b : background.Pix) b = static_cast<uint8_t>(rng());
    // Every fourth byte is alpha; forcing it to 255 makes the noise fully opaque.
    for (size_t i = 3; i < background.Pix.size(); i += 4) background.Pix[i] = 255;
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 9; ++x) {
        // Squared distance from the centre pixel (4, 4). Alpha falls from 255 at d = 0 to 15 at d
        // = 16; a corner has d = 32, where the formula would go negative, so it is cut to 0.
        int d = (x - 4) * (x - 4) + (y - 4) * (y - 4);
        uint8_t a = static_cast<uint8_t>(d > 16 ? 0 : 255 - d * 15);
        flake.Set(x, y, {a, a, a, a});
      }
    }
    for (int i = 0; i < 12; ++i) buttons.push_back({Rect::XYWH(40 + (i % 4) * 180, 380 + (i / 4) * 60, 120, 40), {30, 30, 40, 230}});
    buttons.push_back({Rect::XYWH(243, 59, 314, 300), {20, 20, 30, 200}});  // a panel
    // The ranges keep a 9-pixel flake inside 1200×900: at most 1189 + 9 = 1198 across and 889 + 9
    // = 898 down.
    for (int i = 0; i < 70; ++i) snow.push_back({static_cast<int>(rng() % 1190), static_cast<int>(rng() % 890)});
  }
  bool HasEffects() override { return true; }
  void RenderLower(Canvas& c) override { c.DrawImage(background, 0, 0); }
  void RenderUpper(Canvas& c) override {
    // Button 0 takes its colour from hover, not from its own entry, so one assignment changes a
    // single 120×40 area.
    for (size_t i = 0; i < buttons.size(); ++i) c.FillRect(buttons[i].first, i == 0 ? hover : buttons[i].second);
  }
  // Ignores the time argument: each call moves every flake down one pixel, wrapping from 889 to 0.
  void RenderEffects(Canvas& c, double) override {
    for (Point& p : snow) {
      c.DrawImage(flake, p.X, p.Y);
      p.Y = (p.Y + 1) % 890;
    }
  }
};

void BM_EffectsFrame(benchmark::State& state) {
  Launcher scene;
  Composer c(800, 600);
  RGBA out = RGBA::New(Rect::XYWH(0, 0, 1200, 900));
  // The first frame is composed untimed, so the loop doesn't pay for building the static layers.
  c.Compose(scene, out, 1.5);
  for (auto _ : state) {
    c.Compose(scene, out, 1.5);
    benchmark::DoNotOptimize(out.Pix.data());
  }
}
BENCHMARK(BM_EffectsFrame)->Unit(benchmark::kMillisecond);

void BM_ButtonChanged(benchmark::State& state) {
  Launcher scene;
  Composer c(800, 600);
  RGBA out = RGBA::New(Rect::XYWH(0, 0, 1200, 900));
  c.Compose(scene, out, 1.5);
  bool on = false;
  for (auto _ : state) {
    on = !on;
    // The first pass already differs from the initial colour, so each pass really changes the
    // button.
    scene.hover = on ? Color{200, 160, 40, 255} : Color{40, 90, 160, 255};
    c.Invalidate();
    c.Compose(scene, out, 1.5);
    benchmark::DoNotOptimize(out.Pix.data());
  }
}
BENCHMARK(BM_ButtonChanged)->Unit(benchmark::kMillisecond);

void BM_FullRebuild(benchmark::State& state) {
  Launcher scene;
  RGBA out = RGBA::New(Rect::XYWH(0, 0, 1200, 900));
  Composer c(800, 600);
  c.Compose(scene, out, 1.5);  // the device images exist from the first frame on
  for (auto _ : state) {
    // Alternating scales forces a complete rebuild every time (new scaler and keep mask).
    static bool odd = false;
    odd = !odd;
    c.Compose(scene, out, odd ? 1.5 : 1.5000001);
    benchmark::DoNotOptimize(out.Pix.data());
  }
}
BENCHMARK(BM_FullRebuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
