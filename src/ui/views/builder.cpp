/*
 * Walks a view's elements in drawing order and turns them into widgets. Build passes an element to
 * element(), which moves its bounds by the origin and calls the maker for its type; the maker
 * returns a widget, null for an element to leave out, or an error that ends the build. Build then
 * files the widget by name, bind key, phases, trigger and rank. These results are added to and not
 * cleared, so a Builder suits one view, and the caller's callbacks, languages and animation
 * library must be set before Build.
 */
#include "ui/views/builder.h"

#include <algorithm>

#include "base/fmt.h"
#include "ui/animation/field.h"
#include "ui/animation/flash.h"
#include "ui/widgets/label.h"
#include "ui/widgets/progress_bar.h"
#include "ui/widgets/sprite.h"
#include "ui/widgets/text_field.h"

namespace vxo::ui::views {

namespace {

// The tooltips of a Quick Login row's buttons (message keys).
constexpr std::string_view kSlotEditTooltip = "tooltip.slotEdit";
constexpr std::string_view kSlotDeleteTooltip = "tooltip.slotDelete";

// A click that runs the action's callback as it is at the moment of the click.
std::function<void()> ActionClick(const Actions& actions, std::string_view action) {
  auto it = actions.find(action);
  // An action missing from the map gives an empty function, so the widget ends up with no handler.
  if (it == actions.end()) return {};
  // Only this pointer is kept, not the map, so the function object it leads to must outlive the
  // widget.
  const std::function<void()>* slot = it->second;
  return [slot] {
    // A copy runs: the callback may remove the panel that holds the slot.
    if (auto cb = *slot) cb();
  };
}

}  // namespace

gfx::TextStyle ResolveStyle(const layout::Style& style) {
  gfx::TextStyle s = gfx::DefaultLabelStyle();
  if (style.Points > 0) s.Points = style.Points;
  if (style.Color.Set()) s.Color = style.Color.Premultiplied();
  if (style.Shadow.Set()) s.Shadow = style.Shadow.Premultiplied();
  // Wrap is copied without a check, so unlike the other fields it replaces the default even when
  // the element leaves it alone.
  s.Wrap = style.Wrap;
  if (style.LineSpacing > 0) s.LineSpacing = style.LineSpacing;
  if (style.Align == layout::AlignLeft) s.Align = gfx::AlignLeft;
  if (style.Align == layout::AlignRight) s.Align = gfx::AlignRight;
  if (style.Align == layout::AlignCenter) s.Align = gfx::AlignCenter;
  return s;
}

Result<widgets::Image> OptionalImage(const theme::Theme& theme, const std::string& name) {
  auto img = theme.Image(name);
  if (img) return *img;
  if (Is(img.error(), theme::kNoImage)) return widgets::Image{};
  return Fail(img);
}

Result<ButtonArt> LoadButtonArt(const theme::Theme& theme, const layout::Element& e) {
  ButtonArt art;
  auto normal = theme.Image(e.Image);
  if (!normal) return Fail(normal);
  art.normal = *normal;
  // A name given in the layout wins; otherwise a suffix is added to the normal image's name, so
  // "flag" gives "flag_hover", "flag_disabled" and "flag_selected". The pointers lead into art,
  // which the loop fills in place.
  const std::pair<std::string, widgets::Image*> variants[] = {
      {e.HoverImage.empty() ? e.Image + "_hover" : e.HoverImage, &art.hover},
      {e.DisabledImage.empty() ? e.Image + "_disabled" : e.DisabledImage, &art.disabled},
      {e.SelectedImage.empty() ? e.Image + "_selected" : e.SelectedImage, &art.selected},
  };
  for (const auto& [name, into] : variants) {
    auto img = OptionalImage(theme, name);
    if (!img) return Fail(img);
    *into = *img;
  }
  return art;
}

Result<void> Builder::Build(const layout::View& view, const Actions& actions) {
  // This list dies with the call, so the click handlers copy the strings they need instead of
  // referring to the element.
  const std::vector<layout::Element> elements = view.DrawOrder();
  for (size_t i = 0; i < elements.size(); ++i) {
    const layout::Element& e = elements[i];
    int rank = static_cast<int>(i);
    // Without layers the rank is the element's own position. With them it is the layer's: in
    // {"back", "effects", "controls"}, "effects" gives 1, and a layer not in the list gives 3,
    // above the rest.
    if (!view.Layers.empty()) {
      rank = static_cast<int>(std::ranges::find(view.Layers, e.Layer) - view.Layers.begin());
    }
    // A row is four widgets sharing one rank. It skips the maps by name and bind, so callers reach
    // it through slots.
    if (e.Type == layout::TypeQuickLoginSlot) {
      auto row = SlotRow::New(theme, e, e.Bounds.Offset(origin), fonts);
      if (!row) return Fail(row);
      // Slots count from 1, so slot 1 lands at index 0. A number out of range still draws its row
      // but is not recorded.
      if (e.Slot >= 1 && static_cast<size_t>(e.Slot) <= slots.size()) slots[static_cast<size_t>(e.Slot) - 1] = *row;
      (*row)->Edit()->SetTooltip(text(std::string(kSlotEditTooltip)));
      (*row)->Delete()->SetTooltip(text(std::string(kSlotDeleteTooltip)));
      for (const std::shared_ptr<widgets::Widget>& w :
           {std::shared_ptr<widgets::Widget>((*row)->Icon()), std::shared_ptr<widgets::Widget>((*row)->Name()),
            std::shared_ptr<widgets::Widget>((*row)->Edit()), std::shared_ptr<widgets::Widget>((*row)->Delete())}) {
        order.push_back({w, rank});
      }
      continue;
    }
    auto built = element(e, actions);
    if (!built) return Fail(built);
    const std::shared_ptr<widgets::Widget>& w = *built;
    // Null is not a failure: the element is left out of every map and list, and Named() returns
    // null for it.
    if (!w) continue;
    // A later element with the same name replaces the earlier one here, though both stay in the
    // drawing order.
    byName[e.Name] = w;
    if (!e.Bind.empty()) byBind[e.Bind] = w;
    if (!e.ShowWhen.empty()) phased.push_back({w, e.ShowWhen});
    // A trigger counts only on an effect; on another kind of widget the cast gives null and the
    // trigger is ignored.
    if (auto fx = std::dynamic_pointer_cast<EffectWidget>(w); fx && !e.Trigger.empty()) {
      triggered.push_back({fx, e.Trigger});
    }
    order.push_back({w, rank});
  }
  return {};
}

Result<std::shared_ptr<widgets::Widget>> Builder::element(const layout::Element& e, const Actions& actions) {
  const gfx::Rect r = e.Bounds.Offset(origin);
  if (e.Type == layout::TypeImage) return image(e, r);
  if (e.Type == layout::TypeButton) {
    return e.Action == layout::ActionChangeLanguage ? languageButton(e, r) : button(e, r, actions);
  }
  if (e.Type == layout::TypeLabel) {
    const gfx::TextStyle style = ResolveStyle(e.Style);
    // A bound label starts empty even if the layout gives it a text, since code fills it later
    // through Bound().
    return std::shared_ptr<widgets::Widget>(
        widgets::NewLabel(r, e.Bind.empty() ? text(e.Text) : std::string(), style, fonts.For(e.Style.Font)));
  }
  if (e.Type == layout::TypeProgress) return progress(e, r);
  if (e.Type == layout::TypeTextField) {
    auto field = widgets::NewTextField(r, e.Password);
    if (!e.Submit.empty()) field->OnSubmit = ActionClick(actions, e.Submit);
    // Text fields fall back to the left, unlike ResolveStyle, which keeps the default style's
    // alignment.
    field->SetAlign(e.Style.Align == layout::AlignRight ? gfx::AlignRight
                    : e.Style.Align == layout::AlignCenter ? gfx::AlignCenter
                                                : gfx::AlignLeft);
    return std::shared_ptr<widgets::Widget>(field);
  }
  if (e.Type == layout::TypeAnimation) return effect(e, r);
  return Fail(Errorf("views: element %q has the unsupported type %q", e.Name, e.Type));
}

Result<std::shared_ptr<widgets::Widget>> Builder::image(const layout::Element& e, gfx::Rect r) {
  auto img = theme.Image(e.Image);
  if (!img) return Fail(img);
  // Without a frame count the image is a still picture. A strip must divide evenly: 90 px in 3
  // frames gives 30 px each, while 100 px leaves 1 over and fails.
  if (e.Frames <= 0) return std::shared_ptr<widgets::Widget>(std::make_shared<Picture>(*img, r));
  const int width = (*img)->Width();
  if (width % e.Frames != 0) {
    return Fail(Errorf("views: element %q: the image %q is %d px wide, which does not divide into %d frames", e.Name,
                       e.Image, width, e.Frames));
  }
  return std::shared_ptr<widgets::Widget>(
      widgets::NewSprite(*img, r, e.Frames, e.FPS, start == animation::TimePoint{} ? widgets::Clock::now() : start));
}

Result<std::shared_ptr<widgets::Widget>> Builder::button(const layout::Element& e, gfx::Rect r,
                                                         const Actions& actions) {
  auto art = LoadButtonArt(theme, e);
  if (!art) return Fail(art);
  auto b = widgets::NewImageButton(r, art->normal, art->hover, art->disabled);
  b->SetSelectedImage(art->selected);
  if (!e.Text.empty()) {
    b->SetCaption(text(e.Text), ResolveStyle(e.Style), fonts.For(e.Style.Font));
    if (e.Style.HoverColor.Set()) b->SetCaptionHoverColor(e.Style.HoverColor.Premultiplied());
  }
  if (!e.Tooltip.empty()) b->SetTooltip(text(e.Tooltip));
  // Icon and link clicks copy the Builder's callback now, so setting it after Build has no effect
  // on them. Other actions go through ActionClick, which reads the callback at the click.
  if (e.Action == layout::ActionSelectIcon) {
    iconButtons[e.Icon] = b;
    b->OnClick = [icon = e.Icon, click = iconClick] {
      if (click) click(icon);
    };
  } else if (e.Action == layout::ActionOpenLink) {
    b->OnClick = [url = e.URL, click = linkClick] {
      if (click) click(url);
    };
  } else {
    b->OnClick = ActionClick(actions, e.Action);
  }
  return std::shared_ptr<widgets::Widget>(b);
}

Result<std::shared_ptr<widgets::Widget>> Builder::languageButton(const layout::Element& e, gfx::Rect r) {
  // One language leaves nothing to switch to, so no flag is built. With {"en", "de"} a flag for
  // "ru" is left out too.
  if (languages.size() < 2 || std::ranges::find(languages, e.Language) == languages.end()) {
    return std::shared_ptr<widgets::Widget>();
  }
  // Each flag shows its own language's art.
  auto art = LoadButtonArt(theme.ForLanguage(e.Language), e);
  if (!art) {
    // Missing normal art drops the flag here, where button() would end the build. The variants
    // cannot cause this error, as LoadButtonArt leaves them null.
    if (Is(art.error(), theme::kNoImage)) return std::shared_ptr<widgets::Widget>();
    return Fail(art);
  }
  // The flag of the language in use is the bright one: off, it shows its hover art (or
  // its normal art), not the dimmed art that means "unavailable".
  const bool active = e.Language == activeLanguage;
  widgets::Image off = active ? (art->hover ? art->hover : art->normal) : art->disabled;
  auto b = widgets::NewImageButton(r, art->normal, art->hover, std::move(off));
  b->SetSelectedImage(art->selected);
  if (!e.Tooltip.empty()) b->SetTooltip(text(e.Tooltip));
  b->OnClick = [lang = e.Language, click = languageClick] {
    if (click) click(lang);
  };
  b->SetEnabled(!active);
  return std::shared_ptr<widgets::Widget>(b);
}

Result<std::shared_ptr<widgets::Widget>> Builder::progress(const layout::Element& e, gfx::Rect r) {
  auto bar = widgets::NewProgressBar(r);
  if (e.Images) {
    widgets::ProgressImages art;
    const std::pair<const std::string&, widgets::Image*> pieces[] = {
        {e.Images->Track, &art.Track},          {e.Images->FillStart, &art.FillStart},
        {e.Images->FillMiddle, &art.FillMiddle}, {e.Images->FillEnd, &art.FillEnd},
        {e.Images->Overlay, &art.Overlay},
    };
    for (const auto& [name, into] : pieces) {
      // A piece without a name stays null, but a named piece that the theme lacks ends the build.
      if (name.empty()) continue;
      auto img = theme.Image(name);
      if (!img) return Fail(img);
      *into = *img;
    }
    // The fill area is relative to the element's corner: with the element at (100, 500), a fill
    // area at (4, 3) lands at (104, 503). Without one the fill uses the whole element.
    bar->SetImages(std::move(art), e.FillArea.Set() ? e.FillArea.Offset(r.Min) : r);
  } else {
    bar->SetColors(e.Style.Bar.Or(bar->FillColor()), e.Style.Track.Or(bar->BorderColor()));
  }
  return std::shared_ptr<widgets::Widget>(bar);
}

Result<std::shared_ptr<widgets::Widget>> Builder::effect(const layout::Element& e, gfx::Rect r) {
  if (!animations) return std::shared_ptr<widgets::Widget>();
  auto fx = animations->Load(e.Animation);
  if (!fx) return Fail(Errorf("views: element %q: %w", e.Name, fx.error()));
  const animation::Config& cfg = (*fx)->Config;
  const bool triggered = !e.Trigger.empty();
  std::unique_ptr<animation::Animator> a;
  if (cfg.IsFlash()) {
    // Wind is tested for being present, not for its value, so even an explicit 0 is refused on a
    // flash.
    if (e.Count != 0 || e.Wind) {
      return Fail(Errorf("views: element %q: %q is a flash, which has no particles for count or wind to change", e.Name,
                         e.Animation));
    }
    a = animation::NewFlash(*fx, r, e.Count, e.Wind, rand, start, triggered, e.PlayFor());
  } else {
    // Only an explicit 0 fails; with wind unset the element builds.
    if (cfg.Drifts() && e.Wind && *e.Wind == 0) {
      return Fail(Errorf("views: element %q: %q only drifts sideways (fall 0), so a wind of 0 would leave it standing "
                         "still",
                         e.Name, e.Animation));
    }
    a = animation::NewField(*fx, r, e.Count, e.Wind, rand, start, triggered, e.PlayFor());
  }
  return std::shared_ptr<widgets::Widget>(std::make_shared<EffectWidget>(std::move(a)));
}

}  // namespace vxo::ui::views
