// Internal to the views tests: layers that record what the scene asks of them, canvases
// and the compiled-in font.
#pragma once

#include <algorithm>
#include <chrono>
#include <map>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "assets/fs.h"
#include "ui/animation/animator.h"
#include "ui/gfx/canvas.h"
#include "ui/gfx/fonts.h"
#include "ui/gfx/png.h"
#include "ui/layout/layout.h"
#include "ui/theme/theme.h"
#include "ui/views/container_layer.h"
#include "ui/widgets/container.h"

namespace vxo::ui::views::testing {

inline gfx::Canvas NewCanvas(int w, int h) { return gfx::Canvas(gfx::RGBA::New(gfx::Rect::XYWH(0, 0, w, h))); }

// Text in these tests is drawn with the compiled-in face, never the machine's fonts.
inline std::shared_ptr<const gfx::FontSet> TestFonts() {
  static auto set = gfx::NewFontSet({});
  return set;
}

// Fonts named by a layout, all drawn with the compiled-in face.
inline gfx::FontBook TestBook() { return gfx::FontBook(TestFonts()); }

// The compiled-in layout and theme.
inline const layout::Layout& ShippedLayout() {
  static const layout::Layout doc = [] {
    auto l = layout::Load(assets::Embedded(), "VXOstrel");
    if (!l) throw std::runtime_error(l.error().Message());
    return *l;
  }();
  return doc;
}
inline theme::Theme ShippedTheme(std::string_view lang) {
  auto t = theme::New(assets::Embedded(), "VXOstrel", lang);
  if (!t) throw std::runtime_error(t.error().Message());
  return *t;
}

// An opaque w × h picture of one colour, as a PNG file.
inline std::string SolidPNG(int w, int h, gfx::Color c) {
  auto img = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.Set(x, y, c);
  auto png = gfx::EncodePNG(img);
  if (!png) throw std::runtime_error(png.error().Message());
  return *png;
}

// A theme "t" holding the given pictures (name → PNG file) as shared art.
inline theme::Theme TinyTheme(const std::map<std::string, std::string>& pictures, std::string_view lang = "en") {
  std::map<std::string, std::string> files = {{"theme/t/theme.json", "{}"}};
  for (const auto& [name, png] : pictures) files["theme/t/" + (name.find('/') == std::string::npos ? "shared/" + name : name) + ".png"] = png;
  auto t = theme::New(assets::FS::FromFiles(files), "t", lang);
  if (!t) throw std::runtime_error(t.error().Message());
  return *t;
}

// A layer with no optional capability: it fills `area` with `color` when drawn, says
// "changed" as told and records the calls it gets.
class PlainLayer : public Layer {
 public:
  gfx::Rect area;
  gfx::Color color;
  bool changes = false;  // what the mouse calls return
  gfx::Rect interactive;  // where Interactive is true
  gfx::Cursor cursor = gfx::CursorArrow;
  std::vector<std::string> calls;

  gfx::Cursor CursorAt(gfx::Point) override { return cursor; }
  void Draw(gfx::Canvas& c) override { c.FillRect(area, color); }
  bool Interactive(gfx::Point p) override { return interactive.Contains(p); }
  bool MouseDown(gfx::Point) override { return record("down"); }
  bool MouseMove(gfx::Point, bool inside) override { return record(inside ? "move" : "leave"); }
  bool MouseUp(gfx::Point) override { return record("up"); }

 protected:
  bool record(std::string what) {
    calls.push_back(std::move(what));
    return changes;
  }
};

// A layer with every optional capability of a panel.
class FullLayer : public PlainLayer, public KeyHandler, public Paster, public Ticker, public Paced,
                  public HitTester, public Bounded {
 public:
  bool usesKeys = false, usesPaste = false, tickChanges = false;
  std::chrono::nanoseconds interval{};
  gfx::Rect bounds;
  std::shared_ptr<widgets::Interactive> widget;  // what WidgetAt finds inside `interactive`
  std::vector<widgets::TimePoint> ticks;

  // Used keys, characters and pastes are recorded and answer true.
  bool Char(char32_t) override { return usesKeys && used("char"); }
  bool Key(int, gfx::KeyModifiers) override { return usesKeys && used("key"); }
  bool Paste(std::string_view) override { return usesPaste && used("paste"); }
  bool Tick(widgets::TimePoint now) override {
    ticks.push_back(now);
    return tickChanges;
  }
  std::chrono::nanoseconds TickInterval() override { return interval; }
  std::shared_ptr<widgets::Interactive> WidgetAt(gfx::Point p) override {
    return interactive.Contains(p) ? widget : nullptr;
  }
  gfx::Rect Bounds() override { return bounds; }

 private:
  bool used(std::string what) {
    calls.push_back(std::move(what));
    return true;
  }
};

// A container of real widgets as a layer.
using views::ContainerLayer;

// A main view in the composer's three parts: a background picture below, one ambient
// effect in between, and a container of widgets above.
class EffectsMain : public ContainerLayer, public MainParts {
 public:
  EffectsMain(widgets::Image background, std::unique_ptr<animation::Animator> effect,
              std::shared_ptr<widgets::Container> controls)
      : ContainerLayer(std::move(controls)), background_(std::move(background)), effect_(std::move(effect)) {}

  animation::Animator& Effect() { return *effect_; }

  void Draw(gfx::Canvas& canvas) override {
    DrawLower(canvas);
    if (effect_->Visible()) effect_->Draw(canvas);
    DrawUpper(canvas);
  }
  std::chrono::nanoseconds TickInterval() override {
    auto a = effect_->TickInterval(), b = c_->TickInterval();
    return a <= std::chrono::nanoseconds::zero() ? b : b <= std::chrono::nanoseconds::zero() ? a : std::min(a, b);
  }
  void DrawLower(gfx::Canvas& canvas) override { canvas.DrawImage(*background_, 0, 0); }
  void DrawEffects(gfx::Canvas& device, double scale) override {
    if (effect_->Visible()) effect_->DrawScaled(device, scale);
  }
  void DrawUpper(gfx::Canvas& canvas) override { c_->Draw(canvas); }
  bool HasEffects() override { return effect_->Visible() && effect_->TickInterval() > std::chrono::nanoseconds::zero(); }
  window::TickResult TickParts(widgets::TimePoint now) override {
    const bool effects = effect_->Tick(now);
    return {effects, c_->Tick(now)};
  }

 private:
  widgets::Image background_;
  std::unique_ptr<animation::Animator> effect_;
};

}  // namespace vxo::ui::views::testing
