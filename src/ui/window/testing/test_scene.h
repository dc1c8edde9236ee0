// A scene for window tests, benchmarks and the screenshot in docs/: a framed panel with
// a button (the only interactive place) and a caption, drawn opaque so that what the
// screen shows can be compared with the composed frame. It records every call the
// window makes, for tests to wait on from another thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ui/gfx/composer.h"
#include "ui/window/window.h"

namespace vxo::ui::window::testing {

class TestScene : public Scene, public gfx::Parts, public Paced, public SplitTicker {
 public:
  static constexpr gfx::Rect kButton = {{300, 250}, {500, 310}};

  // The calls so far, as texts: "down 200,100", "up 200,100", "move 10,20 in",
  // "move 0,0 out", "key 13 mods 2", "char 97", "paste text".
  std::vector<std::string> Calls() const;
  // Waits until a call equal to `call` was recorded (true) or `limit` passed.
  bool WaitFor(const std::string& call, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  // Waits until `pred` holds for the calls.
  bool WaitUntil(const std::function<bool(const std::vector<std::string>&)>& pred,
                 std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  // Waits until the scene was rendered at least `n` times.
  bool WaitForRenders(int n, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  void Clear();

  // What the tick and pacing answer.
  std::chrono::nanoseconds wish{0};
  bool effects = false;
  // Runs inside every RenderLower, on the interface thread (to burn time, or to note
  // the first frame).
  std::function<void()> onRender;
  // Key throws this text (a failure inside the scene) while it is not empty.
  std::string throwOnKey;
  int Ticks() const;
  int Renders() const;

  // Scene
  void Char(uint32_t code) override;
  gfx::Cursor CursorAt(gfx::Point p) override;
  bool Interactive(gfx::Point p) override { return kButton.Contains(p); }
  void Key(int virtualKey, gfx::KeyModifiers mods) override;
  void MouseDown(gfx::Point p) override;
  void MouseMove(gfx::Point p, bool inside) override;
  void MouseUp(gfx::Point p) override;
  void Paste(const std::string& text) override;
  void Render(gfx::Canvas& canvas) override;
  // Parts
  bool HasEffects() override { return effects; }
  void RenderEffects(gfx::Canvas& device, double scale) override;
  void RenderLower(gfx::Canvas& logical) override;
  void RenderUpper(gfx::Canvas& logical) override;
  // Paced, SplitTicker
  std::chrono::nanoseconds TickInterval() override { return wish; }
  TickResult TickParts() override;

 private:
  void record(std::string call);
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<std::string> calls_;
  int ticks_ = 0, renders_ = 0;
  bool hover_ = false, pressed_ = false;
};

}  // namespace vxo::ui::window::testing
