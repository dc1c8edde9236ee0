// The rules one element of a view must obey, in the order they are checked. The first
// broken rule ends the check; every message opens with the element's label.
#include <algorithm>
#include <cstdint>
#include <set>

#include "base/fmt.h"
#include "ui/layout/rules.h"

namespace vxo::ui::layout {
namespace {

// Checks a single element against the rules for its type and its view, and returns the first
// broken rule as a message for the layout's editor. checkElement is the way in: it settles the
// bounds, then runs the checks of actions, misplaced keys and triggers, and last the needs of the
// element's type, where progress bars, slot rows and animations have checks of their own. The
// order matters, since later checks lean on earlier ones: the inner rectangles are measured
// against bounds already known to be positive. Nothing is changed and no state is kept.
constexpr int kMaxFPS = 60;
constexpr int kMaxCount = 500;
constexpr int kMaxDuration = 600;  // seconds

template <size_t N>
bool oneOf(const std::array<std::string_view, N>& words, std::string_view w) {
  // The match is exact, case included. An empty word is looked up like any other, so callers for
  // whom a missing value is fine test for empty first.
  return std::find(words.begin(), words.end(), w) != words.end();
}

// Whether the rectangle lies within a w × h area whose corner is (0, 0). In 64 bits,
// as the document's numbers may sum beyond an int.
bool inside(const Rect& r, int w, int h) {
  // Touching the far edge is allowed: X 90 with W 10 fits a width of 100, X 91 does not. A
  // negative W or H is not caught here, because X 50 with W -60 sums to -10 and passes; callers
  // therefore refuse sizes below 1 beforehand.
  return r.X >= 0 && r.Y >= 0 && int64_t{r.X} + r.W <= w && int64_t{r.Y} + r.H <= h;
}

// The one element type each bind belongs on.
std::string_view bindType(std::string_view bind) {
  if (bind == BindStatus || bind == BindMessage || bind == BindHint) return TypeLabel;
  if (bind == BindProgress) return TypeProgress;
  // Whatever is not named above lands here, an unknown bind too, so the caller must first have
  // found the bind in kBinds.
  return TypeTextField;
}

// Built from the same table that checkAction tests against, so the message lists exactly the
// accepted icons.
std::string classIconList() {
  std::string list;
  for (std::string_view icon : kClassIcons) {
    if (!list.empty()) list += ", ";
    list += icon;
  }
  return list;
}

bool validEffectName(std::string_view name) {
  // An empty name passes, as all_of is true for an empty range; checkAnimation refuses it before
  // calling. Dots and slashes are not in the set, which keeps the name to a single folder.
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; });
}

// Actions and submits are known ones; a language, a url or an icon goes with exactly the
// button action that takes it, and a submit never takes one.
Result<void> checkAction(const Element& e, const std::string& L) {
  // Empty means that no action was given, which is accepted here; checkByType is where a button
  // without one is refused.
  if (!e.Action.empty() && !oneOf(kActions, e.Action)) {
    return Fail(Errorf("%s: %q is not an action this launcher can perform", L, e.Action));
  }
  if (!e.Submit.empty() && !oneOf(kActions, e.Submit)) {
    return Fail(Errorf("%s: %q is not an action this launcher can perform", L, e.Submit));
  }
  if (e.Submit == ActionChangeLanguage || e.Submit == ActionOpenLink) {
    return Fail(Errorf("%s: %q needs an argument, so it can only be a button's action, not a submit", L, e.Submit));
  }
  // This test and the next form a pair that ties language and action together in both directions:
  // the action without a language fails here, a language with another action or none fails below.
  // The url and the icon follow the same pattern.
  if (e.Action == ActionChangeLanguage && e.Language.empty()) {
    return Fail(Errorf("%s: a %q button needs a language to switch to", L, ActionChangeLanguage));
  }
  if (!e.Language.empty() && e.Action != ActionChangeLanguage) {
    return Fail(Errorf("%s: language only belongs on a button whose action is %q", L, ActionChangeLanguage));
  }
  if (e.Action == ActionOpenLink && e.URL.empty()) {
    return Fail(Errorf("%s: an %q button needs a url to open", L, ActionOpenLink));
  }
  if (!e.URL.empty() && e.Action != ActionOpenLink) {
    return Fail(Errorf("%s: url only belongs on a button whose action is %q", L, ActionOpenLink));
  }
  if (e.Action == ActionSelectIcon && e.Icon.empty()) {
    return Fail(Errorf("%s: a %q button needs an icon to select", L, ActionSelectIcon));
  }
  if (!e.Icon.empty() && e.Action != ActionSelectIcon) {
    return Fail(Errorf("%s: icon only belongs on a button whose action is %q", L, ActionSelectIcon));
  }
  // By now a non-empty icon is known to sit with ActionSelectIcon, so what remains is whether the
  // icon exists.
  if (!e.Icon.empty() && !oneOf(kClassIcons, e.Icon)) {
    return Fail(Errorf("%s: %q is not a class icon (use %s)", L, e.Icon, classIconList()));
  }
  return {};
}

// Keys that only some element types, or only the elements of some views, may carry
// appear nowhere else.
Result<void> checkKeysBelong(const Layout& layout, std::string_view view, const Element& e, const std::string& L) {
  const std::string_view t = e.Type;
  if (!e.SelectedImage.empty() && t != TypeButton) {
    return Fail(Errorf("%s: selectedImage only belongs on a %q", L, TypeButton));
  }
  if (!e.Tooltip.empty() && t != TypeButton) return Fail(Errorf("%s: tooltip only belongs on a %q", L, TypeButton));
  if (!e.Text.empty() && t != TypeButton && t != TypeLabel) {
    return Fail(Errorf("%s: text only belongs on a %q or a %q", L, TypeButton, TypeLabel));
  }
  // Set() reports that the rectangle was written, whatever its numbers, so a fillArea of all zeros
  // on another type is refused too.
  if ((e.Images || e.FillArea.Set()) && t != TypeProgress) {
    return Fail(Errorf("%s: images and fillArea only belong on a %q", L, TypeProgress));
  }
  if (!e.ShowWhen.empty()) {
    if (view != ViewMain) {
      return Fail(
          Errorf("%s: showWhen only belongs in the %q view; an overlay is shown and hidden as a whole", L, ViewMain));
    }
    // The set holds views into the strings of e.ShowWhen, which outlive it. insert reports false
    // in second when the phase is already there, which is how a repeat is found.
    std::set<std::string_view> seen;
    for (const std::string& phase : e.ShowWhen) {
      if (!oneOf(kPhases, phase)) {
        return Fail(
            Errorf("%s: %q is not a phase this launcher has (use loading, updating, ready or launching)", L, phase));
      }
      if (!seen.insert(phase).second) return Fail(Errorf("%s: showWhen lists %q twice", L, phase));
    }
  }
  // Giving either key demands both, since the missing one stays 0: frames 8 without fps fails the
  // fps test, and fps 12 without frames fails the test for 2 frames. A still image has both at 0
  // and skips the block.
  if (e.Frames != 0 || e.FPS != 0) {
    if (t != TypeImage) return Fail(Errorf("%s: frames and fps only belong on an %q", L, TypeImage));
    if (e.Frames < 2) return Fail(Errorf("%s: an animation needs at least 2 frames", L));
    if (!(e.FPS > 0) || e.FPS > kMaxFPS) return Fail(Errorf("%s: fps must be between 1 and %d", L, kMaxFPS));
  }
  if (!e.Bind.empty()) {
    // Has to come before bindType, which answers with a text field for a word it does not know and
    // would lead to a misleading message.
    if (!oneOf(kBinds, e.Bind)) return Fail(Errorf("%s: %q is not a value this launcher can bind", L, e.Bind));
    if (bindType(e.Bind) != t) {
      return Fail(Errorf("%s: %q belongs on a %q, not on a %q", L, e.Bind, bindType(e.Bind), e.Type));
    }
  }
  const Style& s = e.Style;
  if (!s.Align.empty() && s.Align != AlignLeft && s.Align != AlignCenter && s.Align != AlignRight) {
    return Fail(Errorf("%s: %q is not an alignment (use left, center or right)", L, s.Align));
  }
  if (s.HoverColor.Set() && t != TypeButton && t != TypeQuickLoginSlot) {
    return Fail(Errorf("%s: hoverColor only belongs on a %q or a %q", L, TypeButton, TypeQuickLoginSlot));
  }
  // An empty font stands for the default and is not looked up; a named one must be a key of the
  // layout's own fonts.
  if (!s.Font.empty() && !layout.Fonts.contains(s.Font)) {
    return Fail(Errorf("%s: the font %q is not defined in this layout's fonts", L, s.Font));
  }
  if ((e.Slot != 0 || e.IconBounds.Set() || e.ButtonBounds.Set()) && t != TypeQuickLoginSlot) {
    return Fail(Errorf("%s: slot, iconBounds and buttonBounds only belong on a %q", L, TypeQuickLoginSlot));
  }
  // Count is compared with 0 but Wind is tested for presence, so on a label a count of 0 goes
  // unnoticed while a wind of 0 is refused.
  if ((!e.Animation.empty() || e.Count != 0 || e.Wind) && t != TypeAnimation) {
    return Fail(Errorf("%s: animation, count and wind only belong on an %q", L, TypeAnimation));
  }
  if ((!e.Trigger.empty() || e.Duration != 0) && t != TypeAnimation) {
    return Fail(Errorf("%s: trigger and duration only belong on an %q", L, TypeAnimation));
  }
  return {};
}

// A trigger names a phase and excludes showWhen; a duration (more than 0, at most the
// limit) goes only with a trigger.
Result<void> checkTrigger(const Element& e, const std::string& L) {
  // Runs for each type, but checkKeysBelong has already refused a trigger or a duration outside
  // animations, so other types pass straight through.
  if (!e.Trigger.empty() && !oneOf(kPhases, e.Trigger)) {
    return Fail(Errorf("%s: trigger %q is not a phase this launcher has (use loading, updating, ready or launching)", L,
                       e.Trigger));
  }
  if (!e.Trigger.empty() && !e.ShowWhen.empty()) {
    return Fail(
        Errorf("%s: trigger and showWhen do not go together: a triggered effect plays once when its phase "
               "begins, a showWhen one for as long as the phase lasts",
               L));
  }
  // A duration of exactly 0 reads as not given and passes; Element::PlayFor then falls back to 3
  // seconds. The upper limit is inclusive, so 600 is accepted.
  if (e.Duration < 0) return Fail(Errorf("%s: duration must be more than 0 seconds", L));
  if (e.Duration > kMaxDuration) {
    return Fail(Errorf("%s: duration must be at most %d seconds, got %v", L, kMaxDuration, e.Duration));
  }
  if (e.Duration != 0 && e.Trigger.empty()) return Fail(Errorf("%s: duration only belongs with a trigger", L));
  return {};
}

Result<void> checkProgressImages(const Element& e, const std::string& L) {
  // A bar has two ways to be drawn. Without images the colours apply and a fillArea has nothing to
  // place; with images a fillMiddle is required and the track and bar colours are refused.
  if (!e.Images) {
    if (e.FillArea.Set()) return Fail(Errorf("%s: fillArea only belongs on a progress bar with images", L));
    return {};  // drawn from colours
  }
  if (e.Images->FillMiddle.empty()) {
    return Fail(Errorf("%s: images need at least a fillMiddle, the piece the bar is tiled from", L));
  }
  if (e.Style.Track.Set() || e.Style.Bar.Set()) {
    return Fail(Errorf("%s: a progress bar is drawn from images or from bar/track colours, not both", L));
  }
  if (!e.FillArea.Set()) return {};
  const Rect& f = e.FillArea;
  if (f.W < 1 || f.H < 1) return Fail(Errorf("%s: fillArea needs a positive width and height", L));
  // Only the bar's size enters, not its position: in a bar of 300x20, a fillArea of [4 4 292 12]
  // reaches 296 and 16 and fits, wherever the bar lies in its view.
  if (!inside(f, e.Bounds.W, e.Bounds.H)) {
    return Fail(
        Errorf("%s: fillArea [%d %d %d %d] falls outside the bar's own bounds (%dx%d); it is relative to "
               "the bar, not to the scene",
               L, f.X, f.Y, f.W, f.H, e.Bounds.W, e.Bounds.H));
  }
  return {};
}

Result<void> checkSlotRow(std::string_view view, const Element& e, const std::string& L) {
  if (view != ViewLogin) return Fail(Errorf("%s: a %q only belongs in the %q view", L, TypeQuickLoginSlot, ViewLogin));
  // A slot that was not given is 0 and fails here as well, which makes the key required.
  if (e.Slot < 1 || e.Slot > kQuickLoginSlots)
    return Fail(Errorf("%s: slot must be between 1 and %d", L, kQuickLoginSlots));
  // Both rectangles obey the same rules, so they are walked as pairs of key and pointer; the key
  // goes into the message. iconBounds is reported first when both are wrong.
  for (auto [key, r] :
       {std::pair<std::string_view, const Rect*>{"iconBounds", &e.IconBounds}, {"buttonBounds", &e.ButtonBounds}}) {
    // Tested before the size, so that a missing rectangle is reported as missing and not as one
    // that falls outside the row.
    if (!r->Set()) return Fail(Errorf("%s: a %q needs %s", L, TypeQuickLoginSlot, key));
    if (r->W < 1 || r->H < 1 || !inside(*r, e.Bounds.W, e.Bounds.H)) {
      return Fail(Errorf("%s: %s [%d %d %d %d] falls outside the slot row (%dx%d); it is relative to the row", L, key,
                         r->X, r->Y, r->W, r->H, e.Bounds.W, e.Bounds.H));
    }
  }
  return {};
}

Result<void> checkAnimation(std::string_view view, const Element& e, const std::string& L) {
  if (view != ViewMain) return Fail(Errorf("%s: an %q only belongs in the %q view", L, TypeAnimation, ViewMain));
  // Must precede validEffectName, which lets an empty name through.
  if (e.Animation.empty())
    return Fail(Errorf("%s: an %q needs an animation (a folder under animations/)", L, TypeAnimation));
  if (!validEffectName(e.Animation)) {
    return Fail(Errorf("%s: %q is not a valid effect name (lower-case letters, digits, - and _)", L, e.Animation));
  }
  if (e.Count < 0 || e.Count > kMaxCount) {
    return Fail(Errorf("%s: count must be between 0 and %d (0 uses the effect's own count)", L, kMaxCount));
  }
  return {};
}

// What each element type needs: an image (and a button its action), a label's bind or
// text, a progress bar's bind, a text field's bind, and the rules of slot rows and
// animations.
Result<void> checkByType(std::string_view view, const Element& e, const std::string& L) {
  const std::string_view t = e.Type;
  // A type that matches none of these branches passes without complaint, so a new type with needs
  // of its own has to get a branch here.
  if (t == TypeImage || t == TypeButton) {
    if (e.Image.empty()) return Fail(Errorf("%s: a %q needs an image", L, e.Type));
    if (t == TypeButton && e.Action.empty()) {
      return Fail(Errorf("%s: a button needs an action, or nothing would happen when it is clicked", L));
    }
  } else if (t == TypeLabel) {
    // Together with the next test this demands exactly one of bind and text. Whether the bind
    // suits a label was settled in checkKeysBelong.
    if (e.Bind.empty() && e.Text.empty()) {
      return Fail(Errorf(
          "%s: a label needs a bind or a text, since this launcher has no static text outside the translations", L));
    }
    if (!e.Bind.empty() && !e.Text.empty())
      return Fail(Errorf("%s: a label shows either a bind or a text, not both", L));
  } else if (t == TypeProgress) {
    // The comparison refuses a missing bind along with a wrong one.
    if (e.Bind != BindProgress) return Fail(Errorf("%s: a progress bar must bind %q", L, BindProgress));
    return checkProgressImages(e, L);
  } else if (t == TypeTextField) {
    // A bind of another type was refused in checkKeysBelong, so absence is all that is left to
    // test.
    if (e.Bind.empty()) return Fail(Errorf("%s: a text field needs a bind", L));
  } else if (t == TypeQuickLoginSlot) {
    return checkSlotRow(view, e, L);
  } else if (t == TypeAnimation) {
    return checkAnimation(view, e, L);
  }
  return {};
}

}  // namespace

Result<void> checkElement(const Layout& layout, std::string_view view, const Element& e, const std::string& L,
                          const Area& area) {
  const Rect& b = e.Bounds;
  // Missing bounds are all zeros and would fail the next test too; asking first gives the clearer
  // message.
  if (!b.Set()) return Fail(Errorf("%s has no bounds", L));
  if (b.W < 1 || b.H < 1) return Fail(Errorf("%s: bounds need a positive width and height", L));
  if (!inside(b, area.size.Width, area.size.Height)) {
    return Fail(Errorf("%s: bounds [%d %d %d %d] fall outside %s (%dx%d), where nothing would be visible", L, b.X, b.Y,
                       b.W, b.H, area.name, area.size.Width, area.size.Height));
  }
  // Misplaced keys are dealt with before the needs of the type, so checkByType may take it that a
  // bind fits its element and that the keys present belong there.
  if (auto r = checkAction(e, L); !r) return r;
  if (auto r = checkKeysBelong(layout, view, e, L); !r) return r;
  if (auto r = checkTrigger(e, L); !r) return r;
  return checkByType(view, e, L);
}

}  // namespace vxo::ui::layout
