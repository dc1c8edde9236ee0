// The launcher's only window: borderless, with per-pixel alpha while a compositing
// manager runs, showing a scene of fixed logical size scaled to the display. It runs the
// interface thread's loop, turns pointer and keyboard input into calls on the scene,
// paints through the frame composer, paces its repaint timer by what painting costs,
// and is the only way for background tasks to reach the interface (Post).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "ui/gfx/canvas.h"
#include "ui/gfx/image.h"
#include "ui/gfx/input.h"

namespace vxo::ui::window {

// What the window needs of a scene. Points are logical (scene) coordinates.
class Scene {
 public:
  virtual ~Scene() = default;
  // One character typed: a UTF-16 code unit (a character beyond the BMP arrives as two).
  virtual void Char(uint32_t code) = 0;
  virtual gfx::Cursor CursorAt(gfx::Point p) = 0;
  // Whether the point belongs to a control (true) or to the draggable background.
  virtual bool Interactive(gfx::Point p) = 0;
  // A key press: a Windows virtual-key code and the modifiers held.
  virtual void Key(int virtualKey, gfx::KeyModifiers mods) = 0;
  virtual void MouseDown(gfx::Point p) = 0;
  // `inside` is false when the pointer left the window; the point is then 0,0.
  virtual void MouseMove(gfx::Point p, bool inside) = 0;
  virtual void MouseUp(gfx::Point p) = 0;
  // Clipboard text delivered by Ctrl+V.
  virtual void Paste(const std::string& text) = 0;
  // Draws the whole scene on a logical-size canvas; used only when the scene does not
  // offer gfx::Parts.
  virtual void Render(gfx::Canvas& canvas) = 0;
};

// Optional capabilities of a scene, looked up at each use.
class Paced {
 public:
  virtual ~Paced() = default;
  // The frame period the scene wants (0 or less: none).
  virtual std::chrono::nanoseconds TickInterval() = 0;
};

struct TickResult {
  bool effects = false;  // the effect layer changed
  bool rest = false;     // the rest of the scene changed
};

class SplitTicker {
 public:
  virtual ~SplitTicker() = default;
  virtual TickResult TickParts() = 0;
};

// Used only when the scene is not a SplitTicker.
class Ticker {
 public:
  virtual ~Ticker() = default;
  // Advances animations; true when anything changed.
  virtual bool Tick() = 0;
};

struct DisplayInfo {
  int DPI = 96;
  double Scale = 1;     // the effective scale
  double DPIScale = 1;  // DPI / 96
  int Width = 0, Height = 0;  // the window in device pixels
  gfx::Rect WorkArea;
  int MonitorWidth = 0, MonitorHeight = 0;  // 0 when not known
  bool Layered = false;

  // The window was drawn smaller than the DPI asked for, to fit.
  bool ScaleWasReduced() const { return Scale < DPIScale - 0.001; }
  // The work area is not known, or the window fits in it.
  bool FitsWorkArea() const {
    return WorkArea.Empty() || (WorkArea.Dx() >= Width && WorkArea.Dy() >= Height);
  }
};

// Called with the failure's text and the stack when handling input or a timer fails
// unexpectedly; the loop keeps running.
using PanicHook = std::function<void(const std::string& value, const std::string& stack)>;
// Called the first time per-pixel-alpha presentation fails, with the error, the window's
// size and the DPI; the window then paints opaque for good.
using LayeredFailureHook = std::function<void(const Error& err, int width, int height, int dpi)>;

// Set by the controller before the window is built; read on the interface thread.
void SetOnPanic(PanicHook hook);
void SetOnLayeredFailure(LayeredFailureHook hook);

// What kind of top-level window: the launcher (found by its class "VXOstrelLauncherWindow"
// by a second launcher), or a message shown above everything else.
enum class WindowKind { Launcher, Message };

class Window {
 public:
  // Creates, sizes, centres and shows the window on the primary monitor (on X11, of the
  // display named by $DISPLAY).
  // `icon` holds the bytes of an ICO file (may be empty). A width or height below 1
  // becomes 800 or 600. The scene must outlive the window.
  [[nodiscard]] static Result<std::unique_ptr<Window>> New(std::string_view title, std::string_view icon,
                                                           Scene& scene, int width, int height,
                                                           WindowKind kind = WindowKind::Launcher);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The loop, on the thread that made the window: returns once the window is closed,
  // or with an error when the display connection is lost.
  [[nodiscard]] Result<void> Run();
  // Queues a closure for the interface thread; callable from any thread. After Close
  // the closure is dropped.
  void Post(std::function<void()> fn);
  // Asks for a repaint (interface thread only); requests coalesce.
  void Redraw();
  // Closes the window once; later calls do nothing. Callable from any thread.
  void Close();
  // Minimises the window (asynchronously).
  void Minimize();
  DisplayInfo Display() const;
  // The clipboard's text, or nothing when there is none (or the owner does not answer
  // in time).
  std::optional<std::string> ReadClipboardText();
  // Puts a short text on the clipboard (interface thread only); other programs read it
  // from this window while it runs and until another program takes the clipboard.
  void WriteClipboardText(std::string text);

  struct Impl;

 private:
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Hands a URL or path to the desktop's opener (xdg-open, started without a shell and not
// waited for; on Windows the shell's "open" verb).
[[nodiscard]] Result<void> ShellOpen(const std::string& target);

}  // namespace vxo::ui::window
