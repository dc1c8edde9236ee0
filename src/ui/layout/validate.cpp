// Validation of the whole document and of each view, in a fixed order; the first broken
// rule is the result. Views may rely on everything checked here.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "base/ascii.h"
#include "base/fmt.h"
#include "ui/layout/rules.h"

namespace vxo::ui::layout {
namespace {

// What each view the launcher shows must hold, in the order the checks name them.
struct Needs {
  std::string_view view;
  std::vector<std::string_view> binds;    // exactly once each
  std::vector<std::string_view> actions;  // at least once each
  bool optional = false;                  // the view may be left out; when present it needs the above
};

// Built once, on the first call. Validate reports missing views in this order, so with both login
// and profile gone it is login that gets named. The entries refer to their names without copying
// them, so whatever is added must be a constant that lives as long as the program.
const std::vector<Needs>& viewNeeds() {
  static const std::vector<Needs> needs = {
      {ViewMain, {BindStatus, BindProgress}, {ActionExit, ActionFullCheck, ActionStart, ActionCancel}},
      {ViewLogin, {BindUsername, BindPassword}, {ActionLogin, ActionLoginCancel}},
      {ViewError, {BindMessage}, {ActionOK}},
      {ViewConfirm, {BindMessage}, {ActionYes, ActionNo}},
      {ViewQuickLogin, {BindUsername, BindPassword}, {ActionSelectIcon, ActionQuickLoginSave, ActionQuickLoginCancel}},
      {ViewProfile, {BindProfileName}, {ActionProfileConfirm, ActionProfileCancel}},
      {ViewInfo, {BindMessage}, {ActionOK}, true},
  };
  return needs;
}

// Used to show a view's layers in messages, as in "background, effects, content, front". An empty
// list gives an empty string.
std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ", ";
    out += w;
  }
  return out;
}

// What the elements of a view add up to, for the checks after the elements.
struct Tally {
  // Counted rather than just noted, because a needed bind must occur exactly once and the message
  // gives the number found.
  std::map<std::string, int> binds;
  std::set<std::string> actions;  // actions and submits
  std::map<std::string, int> icons;
  std::map<int, int> slots;

  // Expects an element that has passed its own checks. A submit goes into the same set as the
  // actions, so a password field that submits "login" satisfies the login view even when no button
  // does.
  void add(const Element& e) {
    if (!e.Bind.empty()) ++binds[e.Bind];
    if (!e.Action.empty()) actions.insert(e.Action);
    if (!e.Submit.empty()) actions.insert(e.Submit);
    if (!e.Icon.empty()) ++icons[e.Icon];
    if (e.Type == TypeQuickLoginSlot) ++slots[e.Slot];
  }
};

Result<void> checkLayers(std::string_view name, const View& v) {
  std::set<std::string_view> seen;
  for (const std::string& layer : v.Layers) {
    if (layer.empty()) return Fail(Errorf("layout: view %q: a layer needs a name", name));
    // insert reports false in `second` when the name was there already. The set only refers to the
    // strings in v.Layers, which outlive it.
    if (!seen.insert(layer).second) return Fail(Errorf("layout: view %q: layer %q is declared twice", name, layer));
  }
  return {};
}

// Stops at the first element that breaks a rule, so `tally` is complete only when the result is
// good. checkView uses it in that case alone.
Result<void> checkElements(const Layout& layout, std::string_view name, const View& v, Tally& tally) {
  // The main view is measured against the scene, and its own size is not looked at. Every other
  // view is its own area.
  Area area = name == ViewMain ? Area{"the scene", layout.Scene} : Area{Sprintf("the %s panel", name), v.Size};
  const std::string layers = joined(v.Layers);
  std::set<std::string_view> names;
  for (size_t i = 0; i < v.Elements.size(); ++i) {
    const Element& e = v.Elements[i];
    // An element with no name is identified by its index counted from 0, so the third one reads
    // "element 2".
    const std::string L = e.Name.empty() ? Sprintf("layout: view %q element %d", name, i)
                                         : Sprintf("layout: view %q element %q", name, e.Name);
    if (e.Name.empty()) return Fail(Errorf("%s has no name", L));
    if (!names.insert(e.Name).second) return Fail(Errorf("%s: the name is used more than once in this view", L));
    // Layers are all or nothing: if the view declares them, each element must name one of them,
    // and if it declares none, no element may name one.
    if (!v.Layers.empty() && e.Layer.empty()) {
      return Fail(Errorf("%s: has no layer, and this view declares layers (%s)", L, layers));
    }
    if (!v.Layers.empty() && std::find(v.Layers.begin(), v.Layers.end(), e.Layer) == v.Layers.end()) {
      return Fail(Errorf("%s: layer %q is not one of this view's layers (%s)", L, e.Layer, layers));
    }
    if (v.Layers.empty() && !e.Layer.empty()) {
      return Fail(Errorf("%s: has a layer, but this view declares no layers; add a \"layers\" list to the view", L));
    }
    // Comes before checkElement, so the rules there only ever meet a type from kTypes.
    if (std::find(kTypes.begin(), kTypes.end(), e.Type) == kTypes.end()) {
      return Fail(Errorf("%s: %q is not an element type this launcher knows", L, e.Type));
    }
    if (auto r = checkElement(layout, name, e, L, area); !r) return r;
    tally.add(e);
  }
  return {};
}

// Judges the view as a whole, once every element in it is known to be sound. A view with no entry
// in viewNeeds, such as an added "news", has no required binds or actions, but its icons are still
// checked.
Result<void> checkNeeds(std::string_view name, const Tally& tally) {
  if (name == ViewLogin) {
    // Counts upwards, so the lowest slot that is wrong is the one reported: with 1 2 3 5 5 the
    // missing 4 comes before the doubled 5.
    for (int slot = 1; slot <= kQuickLoginSlots; ++slot) {
      auto it = tally.slots.find(slot);
      if (it == tally.slots.end()) return Fail(Errorf("layout: view %q has no Quick Login slot %d", name, slot));
      if (it->second > 1) return Fail(Errorf("layout: view %q has Quick Login slot %d more than once", name, slot));
    }
  }
  for (const Needs& needs : viewNeeds()) {
    if (needs.view != name) continue;
    for (std::string_view bind : needs.binds) {
      // find and not operator[], since the tally is const and a bind that is absent has to count
      // as 0.
      auto it = tally.binds.find(std::string(bind));
      int count = it == tally.binds.end() ? 0 : it->second;
      if (count == 0) {
        return Fail(Errorf("layout: view %q has no element bound to %q, which the launcher needs somewhere to show",
                           name, bind));
      }
      if (count > 1) {
        return Fail(Errorf("layout: view %q binds %q %d times; it must be bound exactly once", name, bind, count));
      }
    }
    for (std::string_view action : needs.actions) {
      if (!tally.actions.contains(std::string(action))) {
        return Fail(Errorf("layout: view %q has no element with the action %q, so the user could never trigger it",
                           name, action));
      }
    }
  }
  // Applies to every view. An icon that is not offered at all is fine; only a repeated one is
  // refused.
  for (std::string_view icon : kClassIcons) {
    auto it = tally.icons.find(std::string(icon));
    if (it != tally.icons.end() && it->second > 1) {
      return Fail(
          Errorf("layout: view %q offers the icon %q %d times; each icon is one choice", name, icon, it->second));
    }
  }
  return {};
}

Result<void> checkView(const Layout& layout, std::string_view name, const View& v) {
  // The main view is exempt because it fills the scene, whose size Validate has already checked.
  if (name != ViewMain && (v.Size.Width < 1 || v.Size.Height < 1)) {
    return Fail(Errorf("layout: view %q needs a positive size", name));
  }
  if (auto r = checkLayers(name, v); !r) return r;
  // A new tally for each view: binds, icons and slots must be unique within a view, not across the
  // layout.
  Tally tally;
  if (auto r = checkElements(layout, name, v, tally); !r) return r;
  return checkNeeds(name, tally);
}

Result<void> checkFonts(const Layout& layout) {
  for (const auto& [name, font] : layout.Fonts) {
    // Either one is enough. A font with only a fallback passes, and so does one with only files.
    if (font.Files.empty() && font.Fallback.empty()) {
      return Fail(Errorf("layout: font %q names no files and no fallback", name));
    }
    for (const std::string& file : font.Files) {
      if (auto r = checkFontFile(file); !r) return Fail(Errorf("layout: font %q: %w", name, r.error()));
    }
    if (!font.Fallback.empty() && font.Fallback != EmbeddedFallback) {
      return Fail(Errorf("layout: font %q has the unknown fallback %q (the only one is %q)", name, font.Fallback,
                         EmbeddedFallback));
    }
  }
  // A layout with no fonts at all is valid. Once it defines one, "default" must be among them.
  if (!layout.Fonts.empty() && !layout.Fonts.contains("default")) {
    return Fail(Errorf("layout: fonts must define %q, which is what text with no font named uses", "default"));
  }
  return {};
}

Result<void> checkTooltip(const Layout& layout) {
  if (!layout.Tooltip) return {};
  const TooltipStyle& t = *layout.Tooltip;
  // An empty font name needs no lookup. A named one must be defined in this layout, so in a layout
  // without fonts even "default" is refused here.
  if (!t.Text.Font.empty() && !layout.Fonts.contains(t.Text.Font)) {
    return Fail(Errorf("layout: tooltip: the font %q is not defined in this layout's fonts", t.Text.Font));
  }
  if (t.Padding < 0 || t.Delay < 0 || t.MaxWidth < 0) {
    return Fail(Error("layout: tooltip: padding, delay and maxWidth cannot be negative"));
  }
  return {};
}

}  // namespace

Result<void> checkFontFile(std::string_view file) {
  if (file.empty()) return Fail(Error("has an empty file name"));
  // A slash, backslash or colon could lead out of the theme's fonts folder or to another drive,
  // and "." and ".." are folders themselves.
  if (file.find_first_of("/\\:") != std::string_view::npos || file == "." || file == "..") {
    return Fail(Errorf("file %q must be a plain file name, not a path", file));
  }
  // Lower-cased first, so "a.TTF" is accepted. The part after the last dot counts: "a.ttf.woff"
  // gives "woff" and is refused.
  const std::string ext = ascii::ToLower(file.substr(file.rfind('.') == std::string_view::npos ? 0 : file.rfind('.') + 1));
  if (ext != "ttf" && ext != "otf") return Fail(Errorf("file %q must be a .ttf or .otf font", file));
  return {};
}

// Fonts are checked before the tooltip and the views, since both refer to fonts by name, and the
// scene comes first because the main view's bounds are measured against it.
Result<void> Layout::Validate() const {
  if (Scene.Width < 1 || Scene.Height < 1) return Fail(Error("layout: scene needs a positive width and height"));
  if (auto r = checkFonts(*this); !r) return r;
  if (auto r = checkTooltip(*this); !r) return r;
  // Every required view must be present before any view is examined, so a missing one is reported
  // ahead of a broken one.
  for (const Needs& needs : viewNeeds()) {
    if (!needs.optional && !Views.contains(std::string(needs.view))) return Fail(Errorf("layout: the %q view is missing", needs.view));
  }
  for (const auto& [name, view] : Views) {  // std::map: ascending byte order of the names
    // Goes through all the views in the document, so an extra one must obey the general rules too,
    // although nothing requires it.
    if (auto r = checkView(*this, name, view); !r) return r;
  }
  return {};
}

}  // namespace vxo::ui::layout
