// Internal to the window: the part of the window every system shares. The frame loop
// owns the scene's frame, the composer, the pacing of the repaint timer, the queue of
// posted closures and the presentation mode; it paints on timer ticks and redraw
// requests and turns input (in device pixels) into calls on the scene. What differs
// between systems (the pixel memory, presenting it, the timer, waking the loop, the
// clipboard) is the NativeWindow beneath it, and the system's window delivers its
// events to the loop.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "ui/gfx/canvas.h"
#include "ui/gfx/composer.h"
#include "ui/gfx/image.h"
#include "ui/gfx/input.h"
#include "ui/window/monitors.h"
#include "ui/window/pacing.h"
#include "ui/window/window.h"

namespace vxo::ui::window {

// What a system's window supplies to the frame loop. Called on the interface thread,
// except Wake.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  // Pixel memory of width × height 32-bit pixels (premultiplied BGRA, top-down rows) and
  // the window sized to it; the previous memory is released first.
  [[nodiscard]] virtual Result<void> ResizeSurface(int width, int height) = 0;
  // The pixel memory a frame is converted into; null while there is none.
  virtual uint8_t* Pixels() = 0;
  // Shows the rectangle of the pixels with per-pixel alpha; an error means the system
  // refused it (the loop then presents opaque for good).
  [[nodiscard]] virtual Result<void> PresentLayered(const gfx::Rect& area) = 0;
  // Shows the rectangle of the pixels opaque.
  virtual void PresentOpaque(const gfx::Rect& area) = 0;
  // Sets the repaint timer to fire every `period` (0: stopped); the system's window
  // calls FrameLoop::Tick when it fires.
  virtual void ArmTimer(milliseconds period) = 0;
  // Makes the system's loop call FrameLoop::Woken soon; callable from any thread.
  virtual void Wake() = 0;
  // The clipboard's text, or nothing.
  virtual std::optional<std::string> ClipboardText() = 0;
  // The pointer's shape over the window from now on.
  virtual void SetCursor(gfx::Cursor cursor) = 0;
};

// Runs `f`; a failure inside it is reported to the panic hook and goes no further.
void RunGuarded(const std::function<void()>& f);

class FrameLoop {
 public:
  // A logical width or height below 1 becomes 800 or 600. Neither the scene nor the
  // native window is owned; both must outlive the loop.
  FrameLoop(Scene& scene, int logicalWidth, int logicalHeight, NativeWindow& native);
  FrameLoop(const FrameLoop&) = delete;
  FrameLoop& operator=(const FrameLoop&) = delete;

  // Sizing: the scale for `dpi` on `workArea` (see computeScale), the device size, the
  // native surface at that size and a frame to match, presented whole at the next paint.
  [[nodiscard]] Result<void> Rescale(int dpi, const gfx::Rect& workArea);
  // Once the window shows: a first paint is requested and the timer runs at 250 ms.
  void Start();

  // Queues a closure for the interface thread (any thread); dropped once closed.
  void Post(std::function<void()> fn);
  // Asks for a repaint; requests coalesce until the loop is woken.
  void Redraw();
  // Closes once (any thread): later posts are dropped, the system's loop is woken to
  // destroy the window.
  void Close();
  // The window is gone: closed for good and the timer stopped.
  void Stop();
  bool Closed() const { return closed_; }

  // Events from the system's window.
  void Woken();  // runs the posted closures in order, then a pending redraw
  void Tick();   // the repaint timer fired
  void Minimized();
  void Restored();
  // The display's DPI may have changed: a new one rebuilds the surfaces and repaints.
  void DPIChanged(int dpi, const gfx::Rect& workArea);
  // The displays changed (resolution, monitors): a DPI or a scale that the work area
  // now asks for rebuilds the surfaces and repaints.
  void DisplayChanged(int dpi, const gfx::Rect& workArea);

  // Input, in device pixels of the window. The pointer's shape follows the scene.
  void PointerMoved(int x, int y);
  // The pointer left the window; `at` is where it still is when it is inside after all.
  void PointerLeft(std::optional<gfx::Point> at);
  // The left button: true when the press went to the scene, false when it was on the
  // draggable background (the system's window then moves the window).
  bool ButtonDown(int x, int y);
  // The release reaches the scene only after a press that did.
  void ButtonUp(int x, int y);
  // A key press (virtual-key code, 0 for a key the scene does not act on). Ctrl+V
  // delivers the clipboard's text, if any, to Paste instead.
  void Key(int virtualKey, gfx::KeyModifiers mods);
  // One UTF-16 code unit typed.
  void Char(uint16_t unit);

  int DPI() const { return dpi_; }
  double Scale() const { return scale_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Layered() const { return layered_; }
  milliseconds TimerPeriod() const { return tickInterval_; }
  // What Window::Display reports: this loop's DPI, scale and size on `monitor`.
  DisplayInfo Display(const Monitor& monitor) const;

 private:
  using Clock = std::chrono::steady_clock;

  bool paint();
  void present(const gfx::Rect& area);
  void notePaintCost(Clock::time_point start, bool rebuilt);
  milliseconds wanted();
  bool animating();
  void tick();
  void armTimer(milliseconds interval);
  void redrawMessage();
  void runDispatch();

  Scene& scene_;
  NativeWindow& native_;
  int sceneWidth_, sceneHeight_;
  gfx::Canvas canvas_;  // for scenes without Parts, made on first need
  gfx::RGBA frame_;
  gfx::Composer composer_;
  bool presentAll_ = true;  // the next paint shows the whole frame, not only what changed

  milliseconds tickInterval_{0};
  nanoseconds effectCost_{0}, fullCost_{0};
  double rebuildShare_ = 0;
  bool minimized_ = false;

  int dpi_ = 96;
  double scale_ = 1.0;
  int width_ = 0, height_ = 0;
  bool redrawSent_ = false;    // a redraw request is pending and not yet painted
  bool redrawQueued_ = false;  // the request waits for the loop to be woken
  bool layered_ = true, layeredFailed_ = false;
  bool pressedInScene_ = false;

  std::mutex dispatchMu_;
  std::vector<std::function<void()>> dispatch_;
  std::atomic<bool> closed_{false};
};

}  // namespace vxo::ui::window
