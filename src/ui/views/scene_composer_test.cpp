// The scene through the frame composer: a main view with the shipped snow falling between
// its background and its controls, driven frame by frame the way the window drives it
// (ticks, pointer, panels, an effect hidden), must give the same bytes when composed
// incrementally as when composed from scratch.
#include <gtest/gtest.h>

#include "assets/fs.h"
#include "ui/animation/field.h"
#include "ui/gfx/fonts.h"
#include "ui/views/scene.h"
#include "ui/views/views_testing.h"
#include "ui/widgets/image_button.h"
#include "ui/widgets/label.h"
#include "ui/widgets/progress_bar.h"
#include "ui/widgets/text_field.h"

namespace vxo::ui::views {
namespace {

using namespace std::chrono_literals;
using testing::EffectsMain;
using testing::PlainLayer;

constexpr int kW = 240, kH = 160;

widgets::Image Solid(int w, int h, gfx::Color c) {
  auto img = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.Set(x, y, c);
  return std::make_shared<const gfx::RGBA>(std::move(img));
}

// An opaque background with detail everywhere, so that a wrong re-scaled rectangle shows.
widgets::Image Background() {
  auto img = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, kW, kH));
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      img.Set(x, y, {static_cast<uint8_t>(x * 255 / kW), static_cast<uint8_t>((x * 7 + y * 13) % 256),
                     static_cast<uint8_t>(y * 255 / kH), 255});
    }
  }
  return std::make_shared<const gfx::RGBA>(std::move(img));
}

struct Frames {
  std::shared_ptr<EffectsMain> main;
  std::shared_ptr<widgets::ImageButton> button;
  std::shared_ptr<widgets::ProgressBar> bar;
  std::shared_ptr<widgets::TextField> field;
  std::unique_ptr<Scene> scene;
  widgets::TimePoint now;

  Frames() {
    gfx::SetDefaultFonts(testing::TestFonts());  // the text field draws with the default fonts
    auto snow = animation::NewLibrary(assets::Embedded()).Load("snow");
    if (!snow) ADD_FAILURE() << snow.error().Message();
    auto controls = widgets::NewContainer(gfx::Rect::XYWH(0, 0, kW, kH));
    // Half-transparent art, so that the snow shows through the controls in part.
    button = widgets::NewImageButton(gfx::Rect::XYWH(20, 100, 60, 24), Solid(60, 24, {20, 40, 90, 160}),
                                     Solid(60, 24, {90, 120, 200, 230}), nullptr);
    button->SetCaption("Start", gfx::DefaultLabelStyle(), testing::TestFonts());
    bar = widgets::NewProgressBar(gfx::Rect::XYWH(20, 136, 200, 10));
    bar->SetColors({40, 200, 90, 200}, {255, 255, 255, 255});
    field = widgets::NewTextField(gfx::Rect::XYWH(120, 100, 100, 20), false);
    field->SetText("player");
    controls->Add(widgets::NewLabel(gfx::Rect::XYWH(10, 8, 200, 20), "Checking files", gfx::DefaultLabelStyle(),
                                    testing::TestFonts()));
    controls->Add(button);
    controls->Add(bar);
    controls->Add(field);
    controls->FocusNext();  // the field blinks: the controls change on ticks too
    now = widgets::Clock::now();  // the blink runs on the steady clock from the focus on
    main = std::make_shared<EffectsMain>(
        Background(),
        animation::NewField(*snow, gfx::Rect::XYWH(0, 0, kW, kH), 0, {}, animation::SeededRandom(7), now),
        controls);
    scene = NewScene(main);
    scene->Now = [this] { return now; };
  }
};

gfx::RGBA Device(double scale) {
  return gfx::RGBA::New(
      gfx::Rect::XYWH(0, 0, static_cast<int>(kW * scale + 0.5), static_cast<int>(kH * scale + 0.5)));
}

TEST(SceneComposer, IncrementalFramesEqualFramesFromScratch) {
  for (double scale : {1.0, 1.25, 1.5}) {
    SCOPED_TRACE(scale);
    Frames f;
    gfx::Composer composer(kW, kH);
    f.scene->Redraw = [&] { composer.Invalidate(); };
    auto panel = std::make_shared<PlainLayer>();
    panel->area = gfx::Rect::XYWH(70, 30, 100, 60);
    panel->color = {10, 10, 20, 200};

    gfx::RGBA out = Device(scale);
    int rebuilds = 0;
    for (int frame = 0; frame < 36; ++frame) {
      SCOPED_TRACE(frame);
      f.now += 33ms;
      switch (frame) {
        case 4: f.scene->MouseMove({30, 110}, true); break;  // hover the button
        case 8: f.bar->SetFraction(0.37); f.scene->Redraw(); break;
        case 12: f.scene->PushOverlay(panel); break;
        case 18: f.scene->MouseMove({5, 5}, true); break;  // under the panel: nothing changes
        case 22: f.scene->Remove(panel.get()); break;
        case 26: f.scene->MouseMove({0, 0}, false); break;  // left the window
        case 30: f.main->Effect().SetVisible(false); f.scene->Redraw(); break;
        case 33: f.main->Effect().SetVisible(true); f.scene->Redraw(); break;
        default: break;
      }
      window::TickResult r = f.scene->TickParts();
      if (r.rest) composer.Invalidate();
      if (composer.Compose(*f.scene, out, scale)) ++rebuilds;

      gfx::Composer fresh(kW, kH);
      gfx::RGBA scratch = Device(scale);
      fresh.Compose(*f.scene, scratch, scale);
      ASSERT_EQ(out.Pix, scratch.Pix);
    }
    // Most frames moved only the snow: the static layers were rendered again only on change.
    EXPECT_GT(rebuilds, 1);
    EXPECT_LT(rebuilds, 24);
  }
}

}  // namespace
}  // namespace vxo::ui::views
