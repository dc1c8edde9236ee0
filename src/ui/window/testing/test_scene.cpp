/*
 * Draws a fixed picture and logs the input it receives, so that another thread can wait for it.
 * Input methods go through record, which appends under the mutex and then wakes the waiters;
 * renders and ticks are counted under the same mutex but leave no text in the log. The hover and
 * pressed flags are not locked, so input and drawing have to stay on one thread.
 */
#include "ui/window/testing/test_scene.h"

#include <algorithm>
#include <stdexcept>

#include "base/fmt.h"
#include "ui/gfx/text.h"

namespace vxo::ui::window::testing {

std::vector<std::string> TestScene::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

bool TestScene::WaitUntil(const std::function<bool(const std::vector<std::string>&)>& pred,
                          std::chrono::milliseconds limit) const {
  std::unique_lock lock(mu_);
  // The predicate runs with mu_ held, so it must not call Calls, Ticks or another locking method
  // of this scene: the mutex is not recursive. It is checked before the first wait, so a call
  // recorded earlier counts too.
  return cv_.wait_for(lock, limit, [&] { return pred(calls_); });
}

bool TestScene::WaitFor(const std::string& call, std::chrono::milliseconds limit) const {
  return WaitUntil([&](const auto& calls) { return std::find(calls.begin(), calls.end(), call) != calls.end(); },
                   limit);
}

bool TestScene::WaitForRenders(int n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, limit, [&] { return renders_ >= n; });
}

void TestScene::Clear() {
  std::lock_guard lock(mu_);
  calls_.clear();
}

int TestScene::Ticks() const {
  std::lock_guard lock(mu_);
  return ticks_;
}

int TestScene::Renders() const {
  std::lock_guard lock(mu_);
  return renders_;
}

void TestScene::record(std::string call) {
  {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
  }
  cv_.notify_all();
}

void TestScene::Char(uint32_t code) { record(Sprintf("char %d", code)); }

gfx::Cursor TestScene::CursorAt(gfx::Point p) { return kButton.Contains(p) ? gfx::CursorHand : gfx::CursorArrow; }

void TestScene::Key(int virtualKey, gfx::KeyModifiers mods) {
  // Thrown before record, so a failing key leaves nothing in the log.
  if (!throwOnKey.empty()) throw std::runtime_error(throwOnKey);
  record(Sprintf("key %d mods %d", virtualKey, mods.bits));
}

void TestScene::MouseDown(gfx::Point p) {
  pressed_ = true;
  record(Sprintf("down %d,%d", p.X, p.Y));
}

void TestScene::MouseMove(gfx::Point p, bool inside) {
  hover_ = inside && kButton.Contains(p);
  record(Sprintf("move %d,%d %s", p.X, p.Y, inside ? "in" : "out"));
}

void TestScene::MouseUp(gfx::Point p) {
  pressed_ = false;
  record(Sprintf("up %d,%d", p.X, p.Y));
}

void TestScene::Paste(const std::string& text) { record("paste " + text); }

void TestScene::Render(gfx::Canvas& canvas) {
  RenderLower(canvas);
  RenderUpper(canvas);
}

void TestScene::RenderLower(gfx::Canvas& c) {
  {
    // Counted before anything is drawn: WaitForRenders can return while this frame is still being
    // painted. The lock ends before onRender runs, so that hook may read Renders or Ticks.
    std::lock_guard lock(mu_);
    ++renders_;
  }
  cv_.notify_all();
  if (onRender) onRender();
  const int w = c.Width(), h = c.Height();
  // A vertical gradient from deep blue to teal, opaque everywhere.
  for (int y = 0; y < h; ++y) {
    // The max keeps a canvas of one row from dividing by zero. With 600 rows t runs from 0 to 255,
    // so blue goes from 90 to 175.
    const auto t = static_cast<uint8_t>(y * 255 / std::max(h - 1, 1));
    c.FillRect(gfx::Rect::XYWH(0, y, w, 1), {static_cast<uint8_t>(20 + t / 8), static_cast<uint8_t>(40 + t / 2),
                                              static_cast<uint8_t>(90 + t / 3), 255});
  }
  c.FillRect(gfx::Rect::XYWH(40, 40, w - 80, h - 80), {16, 22, 38, 255});
  c.StrokeRect(gfx::Rect::XYWH(40, 40, w - 80, h - 80), {120, 160, 220, 255});
}

void TestScene::RenderUpper(gfx::Canvas& c) {
  gfx::TextStyle title = gfx::PlainStyle(20, {235, 240, 250, 255}, gfx::AlignCenter);
  gfx::DrawTextWithFonts(c, *gfx::DefaultFonts(), "Window test scene", gfx::Rect::XYWH(40, 80, c.Width() - 80, 60),
                         title);
  c.FillRect(kButton, pressed_ ? gfx::Color{40, 90, 60, 255} : hover_ ? gfx::Color{70, 150, 100, 255}
                                                                     : gfx::Color{55, 120, 80, 255});
  c.StrokeRect(kButton, {200, 240, 210, 255});
  gfx::TextStyle caption = gfx::PlainStyle(12, {255, 255, 255, 255}, gfx::AlignCenter);
  gfx::DrawTextWithFonts(c, *gfx::DefaultFonts(), "PRESS", kButton, caption);
}

void TestScene::RenderEffects(gfx::Canvas& device, double scale) {
  // A small square moving along the panel's top edge, one step per tick.
  int step;
  {
    std::lock_guard lock(mu_);
    step = ticks_;
  }
  const int size = static_cast<int>(8 * scale);
  // The offset wraps at 600 logical pixels: step 100 gives 700 % 600 = 100, so x is 160 logical,
  // or 240 device pixels at scale 1.5.
  const int x = static_cast<int>((60 + (step * 7) % 600) * scale), y = static_cast<int>(50 * scale);
  device.FillRect(gfx::Rect::XYWH(x, y, size, size), {250, 220, 120, 255});
}

TickResult TestScene::TickParts() {
  std::lock_guard lock(mu_);
  ++ticks_;
  return {effects, false};
}

}  // namespace vxo::ui::window::testing
