/*
 * Turns a named view of the layout into a panel's container and works out where panels sit in the
 * scene. The build stops at the first missing piece and passes its error up. The position
 * functions only read the layout and fall back to a fixed corner.
 */
#include "ui/views/panel.h"

#include "base/fmt.h"

namespace vxo::ui::views {

Result<Builder> Panel::build(const PanelOptions& opts, std::string_view name, gfx::Point origin,
                             const Actions& actions, std::function<void(const std::string&)> iconClick) {
  if (!opts.layout) return Fail(Error("views: a layout is required"));
  auto it = opts.layout->Views.find(std::string(name));
  if (it == opts.layout->Views.end()) return Fail(Errorf("views: the layout has no %q view", name));
  const layout::View& view = it->second;
  auto background = opts.theme.Image(view.Background);
  if (!background) return Fail(background);
  c_ = widgets::NewContainer(gfx::Rect::XYWH(origin.X, origin.Y, view.Size.Width, view.Size.Height), *background);
  // No languages, links or effects on a panel: such elements build nothing or do nothing.
  Builder b(opts.theme, opts.fonts, origin);
  b.iconClick = std::move(iconClick);
  b.translate = opts.translate;
  // By now the container already holds the background, so after an error the caller has to drop
  // the half-built panel.
  if (auto built = b.Build(view, actions); !built) return Fail(built);
  for (const auto& r : b.order) c_->Add(r.widget);
  return b;
}

gfx::Point OverlayOffset(const layout::Layout& doc, std::string_view name) {
  auto it = doc.Views.find(std::string(name));
  if (it == doc.Views.end() || !it->second.Position) return {0, 0};
  // For example, a centred view 400 wide in a scene 800 wide starts at x = 200.
  return it->second.Position->Resolve(doc.Scene.Width, it->second.Size.Width);
}

gfx::Point ErrorOriginOver(const layout::Layout& doc, gfx::Point topLeft, gfx::Point bottomRight) {
  auto it = doc.Views.find(std::string(layout::ViewError));
  if (it == doc.Views.end() || !it->second.PositionOverOverlay) return topLeft;
  // Resolves within the lower panel's width, then shifts by its corner: over a panel from x = 100
  // to 500, a centred view 200 wide gets 100 + 100 = 200.
  const gfx::Point at = it->second.PositionOverOverlay->Resolve(bottomRight.X - topLeft.X, it->second.Size.Width);
  return {topLeft.X + at.X, topLeft.Y + at.Y};
}

}  // namespace vxo::ui::views
