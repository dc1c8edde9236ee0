// What the five panels over the main view share: the panel is a container with the
// view's background at the panel's origin, offered to the scene as a modal layer with a
// rectangle; and where the panels go.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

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

// The keyboard reaches every text field and button of a panel: Tab and Shift+Tab step
// through those that are visible and enabled, in drawing order and wrapping; a field
// takes the typing, a button is pressed with Enter or Space. The control the keyboard is
// on wears a ring in the layout's focus colour (a field also shows its caret). A click
// ends the keyboard's stay on a button; a click on a field focuses it as before.
class Panel : public ContainerLayer, public Ticker, public Bounded {
 public:
  gfx::Rect Bounds() override { return c_->Bounds(); }
  bool Tick(widgets::TimePoint now) override { return c_->Tick(now); }
  void Draw(gfx::Canvas& canvas) override;
  bool MouseDown(gfx::Point p) override;
  // Space presses the button the keyboard is on; other characters go to the field.
  bool Char(char32_t c) override;

  // Tab: the next control; false when the panel has none to step to.
  bool FocusNext() { return FocusStep(+1); }
  // +1 the next control, -1 the previous one.
  bool FocusStep(int direction);
  // The control the keyboard is on: the focused field or button; null for none.
  std::shared_ptr<widgets::Interactive> FocusedControl() const;
  // Puts the keyboard on a field or a button of this panel (null: on nothing).
  void Focus(const std::shared_ptr<widgets::Interactive>& control);

 protected:
  // Tab and Shift+Tab step; Enter presses the button the keyboard is on. True when the
  // key was used.
  bool focusKey(int key, gfx::KeyModifiers mods);
  // Clicks the button the keyboard is on; false when it is on none (or on one now off).
  bool pressFocused();

  // Builds the layout's view `name` at `origin` into this panel with `actions` (and,
  // for the Quick Login editor, the icon callback): the background, then every widget
  // in drawing order. The builder is returned for the panel to find its widgets.
  [[nodiscard]] Result<Builder> build(const PanelOptions& opts, std::string_view name, gfx::Point origin,
                                      const Actions& actions, std::function<void(const std::string&)> iconClick = {});

 private:
  // The fields and buttons the keyboard can reach now, in drawing order.
  std::vector<std::shared_ptr<widgets::Interactive>> stops() const;

  std::shared_ptr<widgets::ImageButton> focusedButton_;  // the keyboard is on this button
  gfx::Color ring_{};
};

// The longest account name and password the sign-in and Quick Login fields take, in
// characters: the longest the login service accepts.
inline constexpr int kMaxCredential = 15;

// The ring's colour without a layout "focus": the gold of the shipped art.
inline constexpr gfx::Color kDefaultFocus{0xFF, 0xD3, 0x7A, 0xFF};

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
// The same for the message panel built from the view `view`.
gfx::Point MessageOriginOver(const layout::Layout& doc, std::string_view view, gfx::Point topLeft,
                             gfx::Point bottomRight);

}  // namespace vxo::ui::views
