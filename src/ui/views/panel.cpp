#include "ui/views/panel.h"

#include <algorithm>

#include "base/fmt.h"
#include "ui/widgets/text_field.h"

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
  if (auto built = b.Build(view, actions); !built) return Fail(built);
  for (const auto& r : b.order) c_->Add(r.widget);
  ring_ = opts.layout->Focus.Or(kDefaultFocus);
  return b;
}

std::vector<std::shared_ptr<widgets::Interactive>> Panel::stops() const {
  std::vector<std::shared_ptr<widgets::Interactive>> out;
  for (const auto& w : c_->Children()) {
    auto i = std::dynamic_pointer_cast<widgets::Interactive>(w);
    if (!i || !i->Visible() || !i->Enabled()) continue;
    if (std::dynamic_pointer_cast<widgets::Focusable>(i) || std::dynamic_pointer_cast<widgets::ImageButton>(i))
      out.push_back(std::move(i));
  }
  return out;
}

std::shared_ptr<widgets::Interactive> Panel::FocusedControl() const {
  if (focusedButton_) return focusedButton_;
  return c_->Focused();
}

void Panel::Focus(const std::shared_ptr<widgets::Interactive>& control) {
  auto field = std::dynamic_pointer_cast<widgets::Focusable>(control);
  c_->SetFocus(field.get());
  focusedButton_ = field ? nullptr : std::dynamic_pointer_cast<widgets::ImageButton>(control);
}

bool Panel::FocusStep(int direction) {
  const auto all = stops();
  if (all.empty()) return false;
  const auto now = FocusedControl();
  const auto it = std::find(all.begin(), all.end(), now);
  const int n = static_cast<int>(all.size());
  int next = direction >= 0 ? 0 : n - 1;  // from nothing: the first (or, backwards, the last)
  if (it != all.end()) next = (static_cast<int>(it - all.begin()) + (direction >= 0 ? 1 : n - 1)) % n;
  Focus(all[static_cast<size_t>(next)]);
  return true;
}

bool Panel::pressFocused() {
  // A copy: the click may close the panel, or move the keyboard elsewhere.
  const auto button = focusedButton_;
  if (!button || !button->Visible() || !button->Enabled()) return false;
  button->Press();
  button->Release(true);
  return true;
}

bool Panel::focusKey(int key, gfx::KeyModifiers mods) {
  if (key == gfx::vk::Tab) {
    FocusStep(mods.Has(gfx::ModShift) ? -1 : +1);
    return true;
  }
  if (key == gfx::vk::Return && focusedButton_) {
    pressFocused();
    return true;
  }
  return false;
}

bool Panel::Char(char32_t c) {
  // Space arrives as a character only, after its key: it presses the button the keyboard
  // is on, and is then used up, so that it reaches no field the click may have focused.
  if (c == U' ' && focusedButton_) return pressFocused();
  return c_->Char(c);
}

bool Panel::MouseDown(gfx::Point p) {
  const bool hadButton = focusedButton_ != nullptr;
  focusedButton_ = nullptr;
  return c_->MouseDown(p) || hadButton;
}

void Panel::Draw(gfx::Canvas& canvas) {
  c_->Draw(canvas);
  const auto control = FocusedControl();
  if (!control || !control->Visible()) return;
  // Two pixels wide, just outside the control, so that its own art stays as it is.
  const gfx::Rect r = control->Bounds();
  for (int d = 1; d <= 2; ++d) canvas.StrokeRect({{r.Min.X - d, r.Min.Y - d}, {r.Max.X + d, r.Max.Y + d}}, ring_);
}

gfx::Point OverlayOffset(const layout::Layout& doc, std::string_view name) {
  auto it = doc.Views.find(std::string(name));
  if (it == doc.Views.end() || !it->second.Position) return {0, 0};
  // For example, a centred view 400 wide in a scene 800 wide starts at x = 200.
  return it->second.Position->Resolve(doc.Scene.Width, it->second.Size.Width);
}

gfx::Point ErrorOriginOver(const layout::Layout& doc, gfx::Point topLeft, gfx::Point bottomRight) {
  return MessageOriginOver(doc, layout::ViewError, topLeft, bottomRight);
}

gfx::Point MessageOriginOver(const layout::Layout& doc, std::string_view view, gfx::Point topLeft,
                             gfx::Point bottomRight) {
  auto it = doc.Views.find(std::string(view));
  if (it == doc.Views.end() || !it->second.PositionOverOverlay) return topLeft;
  const gfx::Point at = it->second.PositionOverOverlay->Resolve(bottomRight.X - topLeft.X, it->second.Size.Width);
  return {topLeft.X + at.X, topLeft.Y + at.Y};
}

}  // namespace vxo::ui::views
