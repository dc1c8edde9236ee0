// What the five panels over the main view share: the panel is a container with the
// view's background at the panel's origin, offered to the scene as a modal layer with a
// rectangle; and where the panels go.
#pragma once

#include <memory>
#include <string_view>

#include "base/error.h"
#include "ui/views/builder.h"
#include "ui/views/container_layer.h"

namespace vxo::ui::views {

// What every panel is built from.
struct PanelOptions {
  theme::Theme theme;  // for the current interface language
  const layout::Layout* layout = nullptr;
  gfx::FontBook fonts = {};
  Translate translate = {};
};

class Panel : public ContainerLayer, public Ticker, public Bounded {
 public:
  gfx::Rect Bounds() override { return c_->Bounds(); }
  bool Tick(widgets::TimePoint now) override { return c_->Tick(now); }
  bool FocusNext() { return c_->FocusNext(); }

 protected:
  // Builds the layout's view `name` at `origin` into this panel with `actions` (and,
  // for the Quick Login editor, the icon callback): the background, then every widget
  // in drawing order. The builder is returned for the panel to find its widgets.
  [[nodiscard]] Result<Builder> build(const PanelOptions& opts, std::string_view name, gfx::Point origin,
                                      const Actions& actions, std::function<void(const std::string&)> iconClick = {});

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
