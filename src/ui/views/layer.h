// What the scene holds: layers (the main view and the panels over it) and the optional
// capabilities the scene looks for on them at run time with dynamic_cast.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>

#include "ui/gfx/canvas.h"
#include "ui/gfx/input.h"
#include "ui/widgets/base.h"
#include "ui/window/window.h"

namespace vxo::ui::views {

// One layer of the scene, in scene pixels. The mouse calls return true when anything
// changed (the scene then asks for a redraw).
class Layer {
 public:
  virtual ~Layer() = default;
  virtual gfx::Cursor CursorAt(gfx::Point p) = 0;
  virtual void Draw(gfx::Canvas& canvas) = 0;
  // Whether a visible, enabled control of the layer lies under `p`.
  virtual bool Interactive(gfx::Point p) = 0;
  virtual bool MouseDown(gfx::Point p) = 0;
  // `inside` false: the pointer left the window (the point is then 0,0).
  virtual bool MouseMove(gfx::Point p, bool inside) = 0;
  virtual bool MouseUp(gfx::Point p) = 0;
};

// Optional capabilities of a layer.

// Takes the keyboard; each call returns true when the key or character was used.
class KeyHandler {
 public:
  virtual ~KeyHandler() = default;
  virtual bool Char(char32_t c) = 0;
  virtual bool Key(int key, gfx::KeyModifiers mods) = 0;
};

// Takes pasted text; true when it was used.
class Paster {
 public:
  virtual ~Paster() = default;
  virtual bool Paste(std::string_view text) = 0;
};

// Advances the layer's animations to `now`; true when its look changed.
class Ticker {
 public:
  virtual ~Ticker() = default;
  virtual bool Tick(widgets::TimePoint now) = 0;
};

// How soon the layer wants its next tick; 0 for never.
class Paced {
 public:
  virtual ~Paced() = default;
  virtual std::chrono::nanoseconds TickInterval() = 0;
};

// Finds the interactive widget under a point (null for none); the tooltip follows it.
class HitTester {
 public:
  virtual ~HitTester() = default;
  virtual std::shared_ptr<widgets::Interactive> WidgetAt(gfx::Point p) = 0;
};

// A panel's rectangle: the whole of it counts as interface, not as window background.
class Bounded {
 public:
  virtual ~Bounded() = default;
  virtual gfx::Rect Bounds() = 0;
};

// The main view drawn in the composer's three parts: what lies below the effects, the
// effects at display scale, and what lies above them.
class MainParts {
 public:
  virtual ~MainParts() = default;
  virtual void DrawLower(gfx::Canvas& canvas) = 0;
  // Draws every visible effect on a device-size canvas at `scale`.
  virtual void DrawEffects(gfx::Canvas& device, double scale) = 0;
  virtual void DrawUpper(gfx::Canvas& canvas) = 0;
  // Whether a visible effect wants ticks now.
  virtual bool HasEffects() = 0;
  // Ticks every part at `now`: effects changed, anything else changed.
  virtual window::TickResult TickParts(widgets::TimePoint now) = 0;
};

}  // namespace vxo::ui::views
