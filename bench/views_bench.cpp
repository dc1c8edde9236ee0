// The views on the shipped theme and layout:
//   - BM_BuildMainView/warm: building the main view when the theme's pictures are already
//     decoded (the theme keeps them), as on a language switch after the first build;
//   - BM_BuildMainView/cold: the first build, with a new theme (every picture read and
//     decoded) and a new font set;
//   - BM_FrameWithSignIn: a whole frame of the main view with the sign-in panel open at
//     scale 1.5 (1200×900), everything done again: both layers drawn, scaled whole and the
//     keep mask made anew (the scale alternates by 1e-7 to force it, as a window whose
//     scale changed would). The device images are the window's own, made at its first
//     frame; the first frame of a new window also pays for those (about 23 MB of pages).
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "assets/fs.h"
#include "ui/gfx/composer.h"
#include "ui/layout/layout.h"
#include "ui/views/launcher_view.h"
#include "ui/views/login_overlay.h"
#include "ui/views/scene.h"

namespace {

using namespace vxo::ui;

template <class T>
T Must(vxo::Result<T> r) {
  if (!r) throw std::runtime_error(r.error().Message());
  return std::move(*r);
}

const layout::Layout& Shipped() {
  static const layout::Layout doc = Must(layout::Load(vxo::assets::Embedded(), "VXOstrel"));
  return doc;
}

std::shared_ptr<views::LauncherView> Main(const theme::Theme& theme, gfx::FontBook fonts) {
  return Must(views::NewLauncherView(
      {.theme = theme, .layout = &Shipped(), .languages = {"en", "ru"}, .activeLanguage = "en", .fonts = fonts}));
}

void BM_BuildMainView(benchmark::State& state) {
  const bool cold = state.range(0) == 1;
  const auto warmTheme = Must(theme::New(vxo::assets::Embedded(), "VXOstrel", "en"));
  const gfx::FontBook warmFonts(gfx::NewFontSet({}));
  Main(warmTheme, warmFonts);
  for (auto _ : state) {
    if (cold) {
      auto theme = Must(theme::New(vxo::assets::Embedded(), "VXOstrel", "en"));
      benchmark::DoNotOptimize(Main(theme, gfx::FontBook(gfx::NewFontSet({}))));
    } else {
      benchmark::DoNotOptimize(Main(warmTheme, warmFonts));
    }
  }
  state.SetLabel(cold ? "cold" : "warm");
}
BENCHMARK(BM_BuildMainView)->Arg(0)->Arg(1)->ArgName("cold")->Unit(benchmark::kMillisecond);

void BM_FrameWithSignIn(benchmark::State& state) {
  const auto theme = Must(theme::New(vxo::assets::Embedded(), "VXOstrel", "en"));
  const gfx::FontBook fonts(gfx::NewFontSet({}));
  gfx::SetDefaultFonts(fonts.Default());
  auto main = Main(theme, fonts);
  main->SetPhase("ready");
  main->SetButtons({.FullCheck = true, .Start = true});
  main->SetStatus("The client is up to date.");
  main->SetProgress(1);
  auto scene = views::NewScene(main);
  scene->PushOverlay(Must(views::NewLoginOverlay({.theme = theme, .layout = &Shipped(), .fonts = fonts}, "player_one")));
  gfx::RGBA frame = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, 1200, 900));
  gfx::Composer composer(800, 600);
  composer.Compose(*scene, frame, 1.5);
  bool odd = false;
  for (auto _ : state) {
    odd = !odd;
    composer.Compose(*scene, frame, odd ? 1.5000001 : 1.5);
    benchmark::DoNotOptimize(frame.Pix.data());
  }
}
BENCHMARK(BM_FrameWithSignIn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
