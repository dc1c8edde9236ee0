// The interface in motion, on the shipped art:
//   - BM_EffectFrame/<effect>: one frame of each shipped effect (its own particle count,
//     placed on the shipped main view's "effects" layer, over the whole 800×600 scene) at
//     display scale 1.5 through the composer's effects path: the scene's tick by one frame
//     interval, then the composed 1200×900 frame. The static layers (the background below,
//     the buttons, status and progress above) stay as they were. A
//     flash is timed only while lit, its heaviest frames (it is played again whenever it
//     went dark).
//   - BM_FieldTick300: Tick of a snow field of 300 particles by one frame interval.
//   - BM_SceneMouseMove40 / BM_SceneTickParts40: a scene of 40 widgets over the snow
//     answering a pointer move that changes the hovered button, and a tick of all its parts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "assets/fs.h"
#include "ui/animation/field.h"
#include "ui/animation/flash.h"
#include "ui/gfx/fonts.h"
#include "ui/gfx/png.h"
#include "ui/layout/layout.h"
#include "ui/views/launcher_view.h"
#include "ui/views/scene.h"
#include "ui/views/views_testing.h"
#include "ui/widgets/image_button.h"
#include "ui/widgets/label.h"
#include "ui/widgets/progress_bar.h"
#include "ui/widgets/text_field.h"

namespace {

using namespace vxo::ui;
using vxo::ui::views::testing::EffectsMain;

const gfx::Rect kScene = gfx::Rect::XYWH(0, 0, 800, 600);
constexpr double kScale = 1.5;

template <class T>
T Must(vxo::Result<T> r) {
  if (!r) throw std::runtime_error(r.error().Message());
  return std::move(*r);
}

widgets::Image Art(const std::string& path) {
  auto data = vxo::assets::Embedded().ReadFile("theme/VXOstrel/" + path + ".png");
  if (!data) throw std::runtime_error(data.error().Message());
  auto img = gfx::DecodePNG(*data);
  if (!img) throw std::runtime_error(img.error().Message());
  return std::make_shared<const gfx::RGBA>(std::move(*img));
}

animation::EffectPtr Effect(const std::string& name) {
  static const animation::Library library = animation::NewLibrary(vxo::assets::Embedded());
  auto e = library.Load(name);
  if (!e) throw std::runtime_error(e.error().Message());
  return *e;
}

std::vector<std::string> ShippedEffects() {
  std::vector<std::string> names;
  auto dir = vxo::assets::Embedded().ReadDir(animation::kRoot);
  if (!dir) throw std::runtime_error(dir.error().Message());
  for (const auto& e : *dir)
    if (e.isDir) names.push_back(e.name);
  return names;
}

// The shipped layout with `name` placed on the main view's "effects" layer, over the whole
// scene; a flash is triggered by the "ready" phase and runs as long as one flash.
layout::Layout WithEffect(const std::string& name, const animation::EffectPtr& e) {
  layout::Layout doc = Must(layout::Load(vxo::assets::Embedded(), "VXOstrel"));
  layout::Element fx;
  fx.Name = "fx";
  fx.Type = layout::TypeAnimation;
  fx.Layer = "effects";
  fx.Animation = name;
  fx.Bounds = {0, 0, 800, 600, true};
  if (e->Config.IsFlash()) {
    fx.Trigger = "ready";
    fx.Duration = e->Config.Flash ? e->Config.Flash->Duration : 0;
  }
  doc.Views["main"].Elements.push_back(fx);
  return doc;
}

void BM_EffectFrame(benchmark::State& state, const std::string& name) {
  const animation::EffectPtr effect = Effect(name);
  const auto frame = std::chrono::nanoseconds(static_cast<long long>(1e9 / effect->Config.FPS));
  widgets::TimePoint now = widgets::Clock::now();
  const layout::Layout doc = WithEffect(name, effect);
  auto main = Must(views::NewLauncherView({.theme = Must(theme::New(vxo::assets::Embedded(), "VXOstrel", "en")),
                                           .layout = &doc,
                                           .languages = {"en", "ru"},
                                           .activeLanguage = "en",
                                           .fonts = gfx::FontBook(gfx::NewFontSet({})),
                                           .animations = animation::NewLibrary(vxo::assets::Embedded()),
                                           .rand = animation::SeededRandom(1),
                                           .start = now}));
  main->SetPhase("ready");
  main->SetButtons({.FullCheck = true, .Start = true});
  main->SetStatus("Checking files: 1234 of 5678");
  main->SetProgress(0.4);
  animation::Animator& fx = std::dynamic_pointer_cast<views::EffectWidget>(main->Element("fx"))->Effect();
  auto* flash = dynamic_cast<animation::Flash*>(&fx);
  auto scene = views::NewScene(main);
  scene->Now = [&] { return now; };
  gfx::Composer composer(kScene.Dx(), kScene.Dy());
  gfx::RGBA out = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, 1200, 900));
  composer.Compose(*scene, out, kScale);
  size_t particles = 0;
  if (auto* field = dynamic_cast<animation::Field*>(&fx)) particles = field->Particles().size();
  // Manual time: the frames a flash spends dark (and the rebuilds of the static layers
  // when a triggered run starts and ends) are run untimed.
  for (auto _ : state) {
    for (;;) {
      if (flash && flash->State() == animation::PlayState::Idle) flash->Play();
      now += frame;
      const auto start = std::chrono::steady_clock::now();
      if (scene->TickParts().rest) composer.Invalidate();
      composer.Compose(*scene, out, kScale);
      benchmark::DoNotOptimize(out.Pix.data());
      if (!flash || flash->FlashStart() >= 0) {
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        break;
      }
    }
  }
  state.SetLabel(flash ? "lit frames" : std::to_string(particles) + " particles");
}

void BM_FieldTick300(benchmark::State& state) {
  widgets::TimePoint now = widgets::Clock::now();
  auto field = animation::NewField(Effect("snow"), kScene, 300, {}, animation::SeededRandom(1), now);
  for (auto _ : state) {
    now += std::chrono::microseconds(33333);
    benchmark::DoNotOptimize(field->Tick(now));
  }
}
BENCHMARK(BM_FieldTick300)->Unit(benchmark::kMicrosecond);

// 40 widgets over the snow: 24 buttons with tooltips, 8 labels, 4 progress bars and 4
// text fields, in a grid of 8 rows of 5; the first text field has the focus (it blinks).
struct BusyScene {
  widgets::TimePoint now = widgets::Clock::now();
  std::unique_ptr<views::Scene> scene;
  std::vector<gfx::Point> buttonCentres;

  BusyScene() {
    auto c = widgets::NewContainer(kScene);
    widgets::Image normal = Art("en/button_fullcheck"), hover = Art("en/button_fullcheck_hover");
    for (int i = 0; i < 40; ++i) {
      const gfx::Rect at = gfx::Rect::XYWH(40 + (i % 5) * 150, 40 + (i / 5) * 64, 120, 40);
      const int kind = i % 10;
      if (kind < 6) {
        auto b = widgets::NewImageButton(at, normal, hover, nullptr);
        b->SetTooltip("Button " + std::to_string(i));
        c->Add(b);
        buttonCentres.push_back({at.Min.X + 60, at.Min.Y + 20});
      } else if (kind < 8) {
        c->Add(widgets::NewLabel(at, "Label " + std::to_string(i), gfx::DefaultLabelStyle(), gfx::DefaultFonts()));
      } else if (kind == 8) {
        auto bar = widgets::NewProgressBar(at);
        bar->SetColors({40, 200, 90, 255}, {255, 255, 255, 255});
        bar->SetFraction(0.5);
        c->Add(bar);
      } else {
        auto field = widgets::NewTextField(at, false);
        field->SetText("player" + std::to_string(i));
        c->Add(field);
      }
    }
    c->FocusNext();
    now = widgets::Clock::now();
    auto main = std::make_shared<EffectsMain>(
        Art("shared/bg"), animation::NewField(Effect("snow"), kScene, 0, {}, animation::SeededRandom(1), now), c);
    scene = views::NewScene(main);
    scene->Now = [this] { return now; };
  }
};

void BM_SceneMouseMove40(benchmark::State& state) {
  BusyScene s;
  size_t i = 0;
  for (auto _ : state) {
    s.scene->MouseMove(s.buttonCentres[i], true);
    i = (i + 1) % s.buttonCentres.size();
  }
}
BENCHMARK(BM_SceneMouseMove40)->Unit(benchmark::kMicrosecond);

void BM_SceneTickParts40(benchmark::State& state) {
  BusyScene s;
  s.scene->MouseMove(s.buttonCentres[0], true);  // a tooltip waits too
  for (auto _ : state) {
    s.now += std::chrono::microseconds(33333);
    benchmark::DoNotOptimize(s.scene->TickParts());
  }
}
BENCHMARK(BM_SceneTickParts40)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  for (const std::string& name : ShippedEffects())
    benchmark::RegisterBenchmark(("BM_EffectFrame/" + name).c_str(), BM_EffectFrame, name)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
