// What the five panels over the main view share: the panel is a container with the
// view's background at the panel's origin, offered to the scene as a modal layer with a
// rectangle; and where the panels go.
#pragma once

#include <memory>
#include <string_view>

#include "base/error.h"
#include "ui/views/builder.h"
#include "ui/views/layer.h"
#include "ui/widgets/container.h"

namespace vxo::ui::views {

// What every panel is built from.
struct PanelOptions {
  theme::Theme theme;  // for the current interface language
  const layout::Layout* layout = nullptr;
  gfx::FontBook fonts = {};
  Translate translate = {};
};

class Panel : public Layer, public KeyHandler, public Paster, public Ticker, public Paced, public HitTester,
              public Bounded {
 public:
  widgets::Container& Controls() { return *c_; }

  gfx::Rect Bounds() override { return c_->Bounds(); }
  gfx::Cursor CursorAt(gfx::Point p) override { return c_->CursorAt(p); }
  void Draw(gfx::Canvas& canvas) override { c_->Draw(canvas); }
  bool Interactive(gfx::Point p) override { return c_->Interactive(p); }
  bool MouseDown(gfx::Point p) override { return c_->MouseDown(p); }
  bool MouseMove(gfx::Point p, bool inside) override { return c_->MouseMove(p, inside); }
  bool MouseUp(gfx::Point p) override { return c_->MouseUp(p); }
  std::shared_ptr<widgets::Interactive> WidgetAt(gfx::Point p) override { return c_->WidgetAt(p); }
  bool Paste(std::string_view text) override { return c_->Paste(text); }
  bool Tick(widgets::TimePoint now) override { return c_->Tick(now); }
  std::chrono::nanoseconds TickInterval() override { return c_->TickInterval(); }
  bool FocusNext() { return c_->FocusNext(); }
  bool Char(char32_t ch) override { return c_->Char(ch); }

 protected:
  // Builds the layout's view `name` at `origin` into this panel with `actions` (and,
  // for the Quick Login editor, the icon callback): the background, then every widget
  // in drawing order. The builder is returned for the panel to find its widgets.
  [[nodiscard]] Result<Builder> build(const PanelOptions& opts, std::string_view name, gfx::Point origin,
                                      const Actions& actions, std::function<void(const std::string&)> iconClick = {});

  std::shared_ptr<widgets::Container> c_;
};

// A panel's origin in the scene: the view's "position" ("center" centres it across the
// scene); (0, 0) for a view without one or a view the layout lacks.
gfx::Point OverlayOffset(const layout::Layout& doc, std::string_view view);
// The message and question panels over the main view.
inline gfx::Point ErrorOriginOverMain(const layout::Layout& doc) { return OverlayOffset(doc, layout::ViewError); }
inline gfx::Point ConfirmOriginOverMain(const layout::Layout& doc) { return OverlayOffset(doc, layout::ViewConfirm); }
// The message panel's origin over the panel on top, whose corners are given: its
// "positionOverOverlay" from that panel's corner ("center" centres it over the panel),
// or the panel's top-left corner without one.
gfx::Point ErrorOriginOver(const layout::Layout& doc, gfx::Point topLeft, gfx::Point bottomRight);

}  // namespace vxo::ui::views
