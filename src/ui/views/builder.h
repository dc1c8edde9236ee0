// Turns one view of a validated layout into widgets: pictures and strips, buttons with
// their art, captions and clicks, labels, progress bars, text fields, ambient effects and
// Quick Login rows. Shared by the main view and the panels; interface thread only.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "ui/animation/library.h"
#include "ui/gfx/fonts.h"
#include "ui/gfx/text.h"
#include "ui/layout/layout.h"
#include "ui/theme/theme.h"
#include "ui/views/picture.h"
#include "ui/views/slot_row.h"
#include "ui/widgets/image_button.h"

namespace vxo::ui::views {

// Message key to the text shown; empty: keys are shown as they are.
using Translate = std::function<std::string(std::string_view key)>;
// Action name to the callback it runs. The callback is read at the moment of the click,
// so one set after building still fires; an unset one does nothing.
using Actions = std::map<std::string, const std::function<void()>*, std::less<>>;

// The look of a label, caption or row: 8 points, white, shadow black at alpha 0x80,
// centred, then whatever the element's style sets.
gfx::TextStyle ResolveStyle(const layout::Style& style);

struct Builder {
  Builder(theme::Theme t, gfx::FontBook f, gfx::Point o) : theme(std::move(t)), fonts(std::move(f)), origin(o) {}

  // What the caller provides.
  theme::Theme theme;
  gfx::FontBook fonts;
  gfx::Point origin;                                        // added to every element's bounds
  std::function<void(const std::string&)> languageClick;   // a language button's code
  std::function<void(const std::string&)> linkClick;       // an "openLink" button's url
  std::function<void(const std::string&)> iconClick;       // a "selectIcon" button's icon
  Translate translate;
  std::vector<std::string> languages;  // the enabled interface languages
  std::string activeLanguage;
  std::optional<animation::Library> animations;  // none: animation elements build nothing
  animation::Random rand;                        // empty: the effects seed their own
  animation::TimePoint start;                    // zero: the effects use the current time

  // What Build produces.
  struct Ranked {
    std::shared_ptr<widgets::Widget> widget;
    int rank;
  };
  struct Phased {
    std::shared_ptr<widgets::Widget> widget;
    std::vector<std::string> phases;
  };
  struct Triggered {
    std::shared_ptr<EffectWidget> effect;
    std::string phase;
  };
  std::map<std::string, std::shared_ptr<widgets::Widget>, std::less<>> byName, byBind;
  std::vector<Ranked> order;  // drawing order
  std::vector<Phased> phased;
  std::vector<Triggered> triggered;
  std::map<std::string, std::shared_ptr<widgets::ImageButton>, std::less<>> iconButtons;
  std::array<std::shared_ptr<SlotRow>, SlotRow::kSlots> slots;

  // Builds every element of `view` in drawing order; the first failure ends the build.
  [[nodiscard]] Result<void> Build(const layout::View& view, const Actions& actions);

  // The widget recorded under `name` as a T, or null.
  template <class T>
  std::shared_ptr<T> Named(std::string_view name) const {
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
  }
  template <class T>
  std::shared_ptr<T> Bound(std::string_view bind) const {
    auto it = byBind.find(bind);
    return it == byBind.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
  }

 private:
  Result<std::shared_ptr<widgets::Widget>> element(const layout::Element& e, const Actions& actions);
  Result<std::shared_ptr<widgets::Widget>> image(const layout::Element& e, gfx::Rect r);
  Result<std::shared_ptr<widgets::Widget>> button(const layout::Element& e, gfx::Rect r, const Actions& actions);
  Result<std::shared_ptr<widgets::Widget>> languageButton(const layout::Element& e, gfx::Rect r);
  Result<std::shared_ptr<widgets::Widget>> progress(const layout::Element& e, gfx::Rect r);
  Result<std::shared_ptr<widgets::Widget>> effect(const layout::Element& e, gfx::Rect r);
  std::string text(const std::string& key) const { return translate && !key.empty() ? translate(key) : key; }
};

// A button's art: the normal picture (required), and the hover, disabled and selected
// pictures (absent when the theme has none).
struct ButtonArt {
  widgets::Image normal, hover, disabled, selected;
};
[[nodiscard]] Result<ButtonArt> LoadButtonArt(const theme::Theme& theme, const layout::Element& e);

// A picture the theme may lack: null when it has none; other failures are returned.
[[nodiscard]] Result<widgets::Image> OptionalImage(const theme::Theme& theme, const std::string& name);

}  // namespace vxo::ui::views
