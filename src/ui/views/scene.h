// The scene the window shows: the main view, the stack of panels over it and the
// tooltip. Input goes to the top panel, or to the main view when no panel shows (panels
// are modal); drawing happens in one pass or in the composer's three parts. Interface
// thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/gfx/composer.h"
#include "ui/views/layer.h"
#include "ui/views/tooltip.h"
#include "ui/window/window.h"

namespace vxo::ui::views {

// Laid over the main view while a panel shows: black at half opacity (premultiplied).
inline constexpr gfx::Color kDim{0x00, 0x00, 0x00, 0x80};

class Scene final : public window::Scene,
                    public window::Paced,
                    public window::SplitTicker,
                    public window::Ticker,
                    public gfx::Parts {
 public:
  explicit Scene(std::shared_ptr<Layer> main);

  // Asks the window for a new frame; does nothing until the controller sets it.
  std::function<void()> Redraw = [] {};
  // The controller's shortcuts: keys the target layer does not use; may be empty.
  std::function<void(int key)> OnKey;
  // The clock of the tooltip and of ticking (replaced in tests).
  std::function<widgets::TimePoint()> Now = [] { return widgets::Clock::now(); };

  // Replaces the main layer (the panels stay), then redraws.
  void SetMain(std::shared_ptr<Layer> main);
  const std::shared_ptr<Layer>& Main() const { return main_; }
  void SetTooltip(TooltipStyle style) { tip_.style = std::move(style); }
  const Tooltip& Tip() const { return tip_; }

  // Puts the panel on top of the stack, then redraws. The layer below loses its hover
  // and the tooltip hides; while any panel shows, the main view is drawn dimmed.
  void PushOverlay(std::shared_ptr<Layer> panel);
  // Takes the panel's first occurrence off the stack and redraws; a panel not on the
  // stack changes nothing and redraws nothing.
  void Remove(const Layer* panel);
  bool Contains(const Layer* panel) const;
  // Bottom first.
  const std::vector<std::shared_ptr<Layer>>& Overlays() const { return overlays_; }
  // The top panel's rectangle, and false when no panel shows or it has no rectangle.
  std::pair<gfx::Rect, bool> TopOverlayBounds() const;

  // window::Scene
  void Char(uint32_t code) override;
  gfx::Cursor CursorAt(gfx::Point p) override;
  bool Interactive(gfx::Point p) override;
  void Key(int virtualKey, gfx::KeyModifiers mods) override;
  void MouseDown(gfx::Point p) override;
  void MouseMove(gfx::Point p, bool inside) override;
  void MouseUp(gfx::Point p) override;
  void Paste(const std::string& text) override;
  // The main view whole, the panels bottom to top, the tooltip.
  void Render(gfx::Canvas& canvas) override;

  // gfx::Parts
  bool HasEffects() override;
  void RenderEffects(gfx::Canvas& device, double scale) override;
  void RenderLower(gfx::Canvas& logical) override;
  void RenderUpper(gfx::Canvas& logical) override;

  // Ticks the tooltip, the main view and the panels at one moment.
  window::TickResult TickParts() override;
  bool Tick() override;
  // 100 ms while a tooltip waits to show, else the smallest positive interval the main
  // view and the panels want; 0 for none.
  std::chrono::nanoseconds TickInterval() override;

 private:
  // The top panel, else the main view.
  Layer& target() const { return overlays_.empty() ? *main_ : *overlays_.back(); }
  // The same, held for the length of a call: a click or key may remove the panel (or
  // replace the main view) whose widget it reached.
  std::shared_ptr<Layer> targetRef() const { return overlays_.empty() ? main_ : overlays_.back(); }
  void drawPanelsAndTip(gfx::Canvas& canvas);

  std::shared_ptr<Layer> main_;
  std::vector<std::shared_ptr<Layer>> overlays_;
  Tooltip tip_;
};

std::unique_ptr<Scene> NewScene(std::shared_ptr<Layer> main);

}  // namespace vxo::ui::views
