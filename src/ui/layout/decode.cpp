// Decoding the layout document into its types, strictly: a key the format does not
// define is an error at every level. Parse then validates the result.
#include "base/fmt.h"
#include "jsonutil/strict.h"
#include "ui/layout/read.h"

namespace vxo::ui::layout {
namespace {

// Turns the text of a layout document into a Layout and validates it. Parse calls decode, which
// opens the root object and works downwards: each object with fixed keys has a reader that lists
// the keys allowed there, copies the values into its struct and takes the verdict from Done.
// Nested objects and lists go through Member, whose callback receives the child value and its
// place in the document, so that an error can say where it lies. Objects with free keys, the fonts
// and the views, go through readMap instead.
Result<void> readSize(const Json& v, const std::string& where, Size& out) {
  Fields f(v, where, {"width", "height"});
  f.Int("width", out.Width);
  f.Int("height", out.Height);
  return f.Done();
}

// Serves both an element's style and the tooltip's text, so a key added here is accepted in both.
// A new key has to be named in the list as well as read below; in the list alone, it would be
// accepted and its value dropped.
Result<void> readStyle(const Json& v, const std::string& where, Style& out) {
  Fields f(v, where,
           {"font", "points", "color", "shadow", "align", "wrap", "lineSpacing", "hoverColor", "track", "bar"});
  f.String("font", out.Font);
  f.Number("points", out.Points);
  f.Color("color", out.Color);
  f.Color("shadow", out.Shadow);
  f.String("align", out.Align);
  f.Bool("wrap", out.Wrap);
  f.Number("lineSpacing", out.LineSpacing);
  f.Color("hoverColor", out.HoverColor);
  f.Color("track", out.Track);
  f.Color("bar", out.Bar);
  return f.Done();
}

Result<void> readProgressImages(const Json& v, const std::string& where, std::optional<ProgressImages>& out) {
  // Read into a local and moved to out after Done succeeds, so a failed read leaves out as it was.
  // Once filled, the optional is what tells checkProgressImages that the bar is drawn from images
  // instead of colours.
  ProgressImages images;
  Fields f(v, where, {"track", "fillStart", "fillMiddle", "fillEnd", "overlay"});
  f.String("track", images.Track);
  f.String("fillStart", images.FillStart);
  f.String("fillMiddle", images.FillMiddle);
  f.String("fillEnd", images.FillEnd);
  f.String("overlay", images.Overlay);
  if (auto r = f.Done(); !r) return r;
  out = std::move(images);
  return {};
}

Result<void> readElement(const Json& v, const std::string& where, Element& out) {
  Fields f(v, where,
           {"name",       "type",          "layer",         "showWhen", "frames",   "fps",     "bounds",   "image",
            "hoverImage", "disabledImage", "selectedImage", "icon",     "action",   "bind",    "language", "text",
            "tooltip",    "url",           "images",        "fillArea", "password", "submit",  "style",    "slot",
            "iconBounds", "buttonBounds",  "animation",     "count",    "wind",     "trigger", "duration"});
  f.String("name", out.Name);
  f.String("type", out.Type);
  f.String("layer", out.Layer);
  f.Strings("showWhen", out.ShowWhen);
  f.Int("frames", out.Frames);
  f.Number("fps", out.FPS);
  f.Rect("bounds", out.Bounds);
  f.String("image", out.Image);
  f.String("hoverImage", out.HoverImage);
  f.String("disabledImage", out.DisabledImage);
  f.String("selectedImage", out.SelectedImage);
  f.String("icon", out.Icon);
  f.String("action", out.Action);
  f.String("bind", out.Bind);
  f.String("language", out.Language);
  f.String("text", out.Text);
  f.String("tooltip", out.Tooltip);
  f.String("url", out.URL);
  f.Member("images", [&](const Json& j, const std::string& place) { return readProgressImages(j, place, out.Images); });
  f.Rect("fillArea", out.FillArea);
  f.Bool("password", out.Password);
  f.String("submit", out.Submit);
  f.Member("style", [&](const Json& j, const std::string& place) { return readStyle(j, place, out.Style); });
  f.Int("slot", out.Slot);
  f.Rect("iconBounds", out.IconBounds);
  f.Rect("buttonBounds", out.ButtonBounds);
  f.String("animation", out.Animation);
  f.Int("count", out.Count);
  // Wind is an optional, unlike Count, where 0 stands for a missing value. A wind of 0 can
  // therefore be told apart from no wind at all.
  f.Number("wind", out.Wind);
  f.String("trigger", out.Trigger);
  f.Number("duration", out.Duration);
  return f.Done();
}

Result<void> readElements(const Json& v, const std::string& where, std::vector<Element>& out) {
  if (!v.is_array()) return Fail(jsonutil::TypeError(v, where, "", "list"));
  // Sized up front so that each element keeps the index it has in the document, null entries
  // included: in a list of three whose second is null, the third is still read into elements[2],
  // and its errors name the place "[2]".
  std::vector<Element> elements(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i].is_null()) continue;  // null reads as an empty element, as in any other place
    if (auto r = readElement(v[i], Sprintf("%s[%d]", where, i), elements[i]); !r) return r;
  }
  // Reached when every entry was read; an earlier error returns with out untouched.
  out = std::move(elements);
  return {};
}

Result<void> readView(const Json& v, const std::string& where, View& out) {
  Fields f(v, where, {"size", "background", "position", "positionOverOverlay", "layers", "elements"});
  f.Member("size", [&](const Json& j, const std::string& place) { return readSize(j, place, out.Size); });
  f.String("background", out.Background);
  f.Position("position", out.Position);
  f.Position("positionOverOverlay", out.PositionOverOverlay);
  f.Strings("layers", out.Layers);
  f.Member("elements", [&](const Json& j, const std::string& place) { return readElements(j, place, out.Elements); });
  return f.Done();
}

Result<void> readFont(const Json& v, const std::string& where, Font& out) {
  Fields f(v, where, {"files", "fallback"});
  f.Strings("files", out.Files);
  f.String("fallback", out.Fallback);
  return f.Done();
}

Result<void> readTooltip(const Json& v, const std::string& where, std::optional<TooltipStyle>& out) {
  // Filled locally, as in readProgressImages, so that an optional tooltip is present in the layout
  // after a complete read and not after a failed one.
  TooltipStyle t;
  Fields f(v, where, {"text", "background", "border", "padding", "delay", "maxWidth"});
  f.Member("text", [&](const Json& j, const std::string& place) { return readStyle(j, place, t.Text); });
  f.Color("background", t.Background);
  f.Color("border", t.Border);
  f.Int("padding", t.Padding);
  f.Int("delay", t.Delay);
  f.Int("maxWidth", t.MaxWidth);
  if (auto r = f.Done(); !r) return r;
  out = std::move(t);
  return {};
}

// A JSON object read as a map from its keys to values of T.
template <class T, class Read>
Result<void> readMap(const Json& v, const std::string& where, std::map<std::string, T>& out, Read read) {
  if (!v.is_object()) return Fail(jsonutil::TypeError(v, where, "", "object"));
  std::map<std::string, T> map;
  for (auto it = v.begin(); it != v.end(); ++it) {
    // The entry is made before the null test, so a key whose value is null still ends up in the
    // map with a default T. A font written as null thus counts as defined when checkKeysBelong
    // looks its name up. The reference stays valid because a std::map does not move its nodes.
    T& item = map[it.key()];
    if (it->is_null()) continue;
    if (auto r = read(*it, joinPlace(where, it.key()), item); !r) return r;
  }
  out = std::move(map);
  return {};
}

Result<Layout> decode(std::string_view document) {
  auto doc = jsonutil::ParseStrict(document);
  if (!doc) return Fail(doc);
  Layout layout;
  // The root's place is the empty string, the start from which the places of nested values are
  // built.
  Fields f(*doc, "", {"scene", "fonts", "tooltip", "focus", "views"});
  f.Member("scene", [&](const Json& j, const std::string& place) { return readSize(j, place, layout.Scene); });
  f.Member("fonts", [&](const Json& j, const std::string& place) { return readMap(j, place, layout.Fonts, readFont); });
  f.Member("tooltip", [&](const Json& j, const std::string& place) { return readTooltip(j, place, layout.Tooltip); });
  f.Color("focus", layout.Focus);
  f.Member("views", [&](const Json& j, const std::string& place) { return readMap(j, place, layout.Views, readView); });
  // The error is wrapped anew because r is a Result<void> while this function returns a
  // Result<Layout>.
  if (auto r = f.Done(); !r) return Fail(r);
  return layout;
}

}  // namespace

Result<Layout> Parse(std::string_view document) {
  auto layout = decode(document);
  // The "layout: " prefix goes on decoding errors alone; a message from Validate is passed on as
  // it is.
  if (!layout) return Fail(Errorf("layout: %w", layout.error()));
  if (auto r = layout->Validate(); !r) return Fail(r);
  return layout;
}

}  // namespace vxo::ui::layout
