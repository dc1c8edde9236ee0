/*
 * Turns three JSON documents, for colours, texts and images, into one Sources value. Each parser
 * fills its own part of a shared Sources and stops at the first mistake with an error that says
 * where it is. crossCheck() runs last because it compares the images with the colours, texts and
 * languages read before. A failed parser can leave the value half filled, but ParseSources() then
 * returns the error in its place.
 */
#include "sources.h"

#include <set>

#include "base/fmt.h"
#include "platform/files.h"
#include "json_read.h"

namespace vxo::artgen {
namespace {

using json::Json;

// Writes the colours of `o` over those in `p`, so names not mentioned keep their value. With `all`
// set, every palette name must be present; as unknown names are refused too, the keys then match
// the palette exactly. Entries ahead of a bad one have already been written when it fails.
Result<void> readColours(const Json& o, Palette& p, bool all, std::string_view where) {
  if (auto ok = json::ExpectObject(o, where); !ok) return ok;
  for (const auto& [key, value] : o.items()) {
    Col* slot = p.Find(key);
    if (!slot) return Fail(Errorf("%s: %q is not a colour the art uses", where, key));
    if (!value.is_string()) return Fail(Errorf("%s: %q must be a text", where, key));
    auto c = ParseColor(value.get<std::string>());
    if (!c) return Fail(Errorf("%s: %q: %w", where, key, c.error()));
    *slot = *c;
  }
  if (all) {
    for (std::string_view name : Palette::Names())
      if (!o.contains(name)) return Fail(Errorf("%s: the colour %q is missing", where, name));
  }
  return {};
}

Result<void> parsePalette(std::string_view text, Sources& out) {
  auto doc = json::Parse(text);
  if (!doc) return Fail(doc);
  if (auto ok = json::OnlyKnown(*doc, {"colours", "christmas"}, "the document"); !ok) return ok;
  if (!doc->contains("colours")) return Fail("\"colours\" is required");
  if (auto ok = readColours(doc->at("colours"), out.palette, true, "colours"); !ok) return ok;
  // Must stand between the two reads: the Christmas colours start as a copy of the finished base
  // palette and are then overridden one by one. If "christmas" names only `snow`, `berry` is the
  // same in both.
  out.christmas = out.palette;
  if (doc->contains("christmas")) return readColours(doc->at("christmas"), out.christmas, false, "christmas");
  return {};
}

Result<void> parseTexts(std::string_view text, Sources& out) {
  auto doc = json::Parse(text);
  if (!doc) return Fail(doc);
  if (auto ok = json::ExpectObject(*doc, "the document"); !ok) return ok;
  for (const auto& [table, entries] : doc->items()) {
    if (auto ok = json::ExpectObject(entries, Sprintf("%q", table)); !ok) return ok;
    for (const auto& [key, value] : entries.items()) {
      if (!value.is_string()) return Fail(Errorf("%q: %q must be a text", table, key));
      // A table comes into being with its first entry, so an empty object in the document leaves
      // no table behind.
      out.texts[table][key] = value.get<std::string>();
    }
  }
  return {};
}

// The views refer to string literals, which last for the whole program, so the set needs no
// strings of its own.
const std::set<std::string_view> kStates = {"hover", "disabled", "selected"};

// Names must match exactly, including case. A new Kind needs an entry in this table before the
// document can use it.
Result<Kind> kindOf(const std::string& name, std::string_view where) {
  static const std::vector<std::pair<std::string_view, Kind>> kinds = {
      {"scene", Kind::Scene},   {"panel", Kind::Panel},   {"button", Kind::Button},
      {"closeButton", Kind::CloseButton}, {"classButton", Kind::ClassButton}, {"icon", Kind::Icon},
      {"flag", Kind::Flag},     {"progress", Kind::Progress}};
  for (const auto& [n, k] : kinds)
    if (n == name) return k;
  return Fail(Errorf("%s: unknown kind %q", where, name));
}

// A missing key gives an empty list and is no error, whereas a key of another type is. Errors
// carry the index, as in "themes[0].shared[2].fields[1]".
Result<std::vector<gfx::Rect>> rects(const Json& o, std::string_view key, std::string_view where) {
  std::vector<gfx::Rect> out;
  auto it = o.find(key);
  if (it == o.end()) return out;
  if (!it->is_array()) return Fail(Errorf("%s: %q must be a list", where, key));
  for (size_t i = 0; i < it->size(); ++i) {
    auto r = json::Rect((*it)[i], Sprintf("%s.%s[%d]", where, key, i));
    if (!r) return Fail(r);
    out.push_back(*r);
  }
  return out;
}

Result<ImageSpec> parseImage(const Json& o, std::string_view where0) {
  std::string name;
  // An early look at the name, only to make later messages clearer, as in themes[0].shared[2]
  // ("play"). Its result is ignored because the name is read again below as a required field,
  // where a mistake is reported.
  if (o.is_object()) (void)json::String(o, "name", name, where0);
  const std::string where = name.empty() ? std::string(where0) : Sprintf("%s (%q)", where0, name);
  // Unlisted keys are refused, which catches misspellings; a new field must be added here as well
  // as read below.
  if (auto ok = json::OnlyKnown(o, {"name", "kind", "size", "states", "style", "season", "text", "points", "glyph",
                                    "tone", "part", "badge", "patterns", "labels", "fields", "rows", "tracks", "dock"},
                                where);
      !ok)
    return Fail(ok);
  ImageSpec s;
  std::string kind;
  if (auto ok = json::String(o, "name", s.name, where, true); !ok) return Fail(ok);
  if (auto ok = json::String(o, "kind", kind, where, true); !ok) return Fail(ok);
  auto k = kindOf(kind, where);
  if (!k) return Fail(k);
  s.kind = *k;
  const Json* size = o.contains("size") ? &o.at("size") : nullptr;
  // The order matters: presence, type and length are tested before the elements are touched, and
  // their type before they are converted. [64, 32] passes, while [64, 0], [64.5, 32] and [64]
  // fail.
  if (!size || !size->is_array() || size->size() != 2 || !(*size)[0].is_number_integer() ||
      !(*size)[1].is_number_integer() || (*size)[0].get<int>() <= 0 || (*size)[1].get<int>() <= 0)
    return Fail(Errorf("%s: \"size\" must be [width, height], both positive", where));
  s.width = (*size)[0].get<int>();
  s.height = (*size)[1].get<int>();
  if (o.contains("states")) {
    const Json& st = o.at("states");
    if (!st.is_array()) return Fail(Errorf("%s: \"states\" must be a list", where));
    for (const Json& v : st) {
      // Order and repeats are kept as written.
      if (!v.is_string() || !kStates.contains(v.get<std::string>()))
        return Fail(Errorf("%s: a state is one of hover, disabled, selected", where));
      s.states.push_back(v.get<std::string>());
    }
  }
  // Pointers into `s` let one loop fill the optional text fields, read without the final `true`
  // that makes name and kind required. Whether `text` and `tone` refer to something real is left
  // to crossCheck().
  for (auto [key, out] : {std::pair<std::string_view, std::string*>{"style", &s.style},
                          {"season", &s.season}, {"text", &s.text}, {"glyph", &s.glyph}, {"tone", &s.tone},
                          {"part", &s.part}, {"badge", &s.badge}}) {
    if (auto ok = json::String(o, key, *out, where); !ok) return Fail(ok);
  }
  if (auto ok = json::Number(o, "points", s.points, where); !ok) return Fail(ok);
  if (auto ok = json::Int(o, "dock", s.dock, where); !ok) return Fail(ok);
  if (o.contains("patterns")) {
    const Json& p = o.at("patterns");
    if (auto ok = json::ExpectObject(p, Sprintf("%s.patterns", where)); !ok) return Fail(ok);
    // Language codes are not compared with the language list here. crossCheck() finds a missing
    // pattern for a flag, but a pattern for an unlisted language is accepted.
    for (const auto& [lang, v] : p.items()) {
      if (!v.is_string()) return Fail(Errorf("%s.patterns: %q must be a text", where, lang));
      s.patterns[lang] = v.get<std::string>();
    }
  }
  if (o.contains("labels")) {
    const Json& list = o.at("labels");
    if (!list.is_array()) return Fail(Errorf("%s: \"labels\" must be a list", where));
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string at = Sprintf("%s.labels[%d]", where, i);
      if (auto ok = json::OnlyKnown(list[i], {"text", "rect", "points"}, at); !ok) return Fail(ok);
      Caption c;
      if (auto ok = json::String(list[i], "text", c.text, at, true); !ok) return Fail(ok);
      // Tested first so that at() below is not asked for a missing key.
      if (!list[i].contains("rect")) return Fail(Errorf("%s: \"rect\" is required", at));
      auto r = json::Rect(list[i].at("rect"), at + ".rect");
      if (!r) return Fail(r);
      c.rect = *r;
      if (auto ok = json::Number(list[i], "points", c.points, at); !ok) return Fail(ok);
      s.labels.push_back(std::move(c));
    }
  }
  for (auto [key, out] : {std::pair<std::string_view, std::vector<gfx::Rect>*>{"fields", &s.fields},
                          {"rows", &s.rows}, {"tracks", &s.tracks}}) {
    auto r = rects(o, key, where);
    if (!r) return Fail(r);
    *out = std::move(*r);
  }
  return s;
}

// A missing key gives an empty list, so a theme may have only shared images, only per-language
// ones, or neither.
Result<std::vector<ImageSpec>> parseImages(const Json& theme, std::string_view key, std::string_view where) {
  std::vector<ImageSpec> out;
  if (!theme.contains(key)) return out;
  const Json& list = theme.at(key);
  if (!list.is_array()) return Fail(Errorf("%s: %q must be a list", where, key));
  for (size_t i = 0; i < list.size(); ++i) {
    auto spec = parseImage(list[i], Sprintf("%s.%s[%d]", where, key, i));
    if (!spec) return Fail(spec);
    out.push_back(std::move(*spec));
  }
  return out;
}

Result<void> parseImagesDoc(std::string_view text, Sources& out) {
  auto doc = json::Parse(text);
  if (!doc) return Fail(doc);
  if (auto ok = json::OnlyKnown(*doc, {"languages", "appIcon", "themes"}, "the document"); !ok) return ok;
  // A missing entry becomes a null value, which is not an array, so one test and one message cover
  // both a missing and a mistyped list. The conditional yields a copy, which the reference keeps
  // alive.
  const Json& langs = doc->contains("languages") ? doc->at("languages") : Json();
  if (!langs.is_array() || langs.empty()) return Fail("\"languages\" must be a list of language codes");
  for (const Json& l : langs) {
    // "shared" is reserved: crossCheck() uses it as the table name for images common to all
    // languages, and a language of that name would mix the two.
    if (!l.is_string() || l.get<std::string>().empty() || l.get<std::string>() == "shared")
      return Fail("\"languages\" must be a list of language codes");
    out.languages.push_back(l.get<std::string>());
  }
  const Json& icon = doc->contains("appIcon") ? doc->at("appIcon") : Json();
  if (auto ok = json::OnlyKnown(icon, {"path", "sizes"}, "appIcon"); !ok) return ok;
  if (auto ok = json::String(icon, "path", out.iconPath, "appIcon", true); !ok) return ok;
  if (!icon.contains("sizes") || !icon.at("sizes").is_array()) return Fail("appIcon: \"sizes\" must be a list");
  // Both limits are allowed, so 0 and 257 fail. An empty list passes, and the order is kept.
  for (const Json& n : icon.at("sizes")) {
    if (!n.is_number_integer() || n.get<int>() < 1 || n.get<int>() > 256)
      return Fail("appIcon: a size is a whole number from 1 to 256");
    out.iconSizes.push_back(n.get<int>());
  }
  const Json& themes = doc->contains("themes") ? doc->at("themes") : Json();
  if (!themes.is_array()) return Fail("\"themes\" must be a list");
  for (size_t i = 0; i < themes.size(); ++i) {
    const std::string where = Sprintf("themes[%d]", i);
    if (auto ok = json::OnlyKnown(themes[i], {"theme", "perLanguage", "shared"}, where); !ok) return ok;
    // Added to the output only after both of its image lists have been read.
    ThemeArt t;
    if (auto ok = json::String(themes[i], "theme", t.theme, where, true); !ok) return ok;
    auto per = parseImages(themes[i], "perLanguage", where);
    if (!per) return Fail(per);
    auto shared = parseImages(themes[i], "shared", where);
    if (!shared) return Fail(shared);
    t.perLanguage = std::move(*per);
    t.shared = std::move(*shared);
    out.themes.push_back(std::move(t));
  }
  return {};
}

// Every text key an image uses must exist in each table it is drawn with, and every
// flag drawn per language needs a pattern for each language.
Result<void> crossCheck(const Sources& s) {
  // The return type is written out because it cannot be deduced from `return {}`.
  const auto need = [&](const std::string& table, const std::string& key, const ImageSpec& img) -> Result<void> {
    auto t = s.texts.find(table);
    if (t == s.texts.end() || !t->second.contains(key))
      return Fail(Errorf("texts.json: %q has no text %q (used by %q)", table, key, img.name));
    return {};
  };
  const auto check = [&](const ImageSpec& img, const std::vector<std::string>& tables) -> Result<void> {
    // Testing the base palette is enough, since the Christmas one is a copy with the same names.
    // An empty tone means none was given and is skipped.
    if (!img.tone.empty() && !s.palette.Find(img.tone))
      return Fail(Errorf("images.json: %q: tone %q is not a palette colour", img.name, img.tone));
    // With the languages "en" and "de", an image whose text is "play" needs that key in both
    // tables, and so does the text of each label.
    for (const std::string& table : tables) {
      if (!img.text.empty())
        if (auto ok = need(table, img.text, img); !ok) return ok;
      for (const Caption& c : img.labels)
        if (auto ok = need(table, c.text, img); !ok) return ok;
      // A flag among the shared images is checked against the table "shared", so it needs a
      // pattern under that key.
      if (img.kind == Kind::Flag && !img.patterns.contains(table))
        return Fail(Errorf("images.json: %q has no pattern for %q", img.name, table));
    }
    return {};
  };
  for (const ThemeArt& t : s.themes) {
    for (const ImageSpec& img : t.perLanguage)
      if (auto ok = check(img, s.languages); !ok) return ok;
    // Shared images are drawn with one table only. That table may be absent as long as none of
    // them uses a text.
    for (const ImageSpec& img : t.shared)
      if (auto ok = check(img, {"shared"}); !ok) return ok;
  }
  return {};
}

}  // namespace

// Returns a reference to the stored text, valid while that entry exists. An unknown table or key
// gives the static empty string, which outlives the call, so callers cannot tell a missing text
// from an empty one. For image texts and labels, crossCheck() has ruled out the missing case
// beforehand.
const std::string& Sources::Text(std::string_view table, std::string_view key) const {
  static const std::string empty;
  auto t = texts.find(std::string(table));
  if (t == texts.end()) return empty;
  auto it = t->second.find(std::string(key));
  return it == t->second.end() ? empty : it->second;
}

Result<Sources> ParseSources(std::string_view palette, std::string_view texts, std::string_view images) {
  Sources s;
  if (auto ok = parsePalette(palette, s); !ok) return Fail(Errorf("palette.json: %w", ok.error()));
  if (auto ok = parseTexts(texts, s); !ok) return Fail(Errorf("texts.json: %w", ok.error()));
  if (auto ok = parseImagesDoc(images, s); !ok) return Fail(Errorf("images.json: %w", ok.error()));
  // Passed on without a file name in front, because crossCheck() already names the document in its
  // own messages.
  if (auto ok = crossCheck(s); !ok) return Fail(ok);
  return s;
}

Result<Sources> LoadSources(const std::string& dir) {
  std::string data[3];
  // The order must match the parameters of ParseSources(). All three are plain text, so the
  // compiler would not notice a swap.
  const char* names[3] = {"palette.json", "texts.json", "images.json"};
  for (int i = 0; i < 3; ++i) {
    // All files are read before any is parsed, so an unreadable images.json is reported ahead of a
    // mistake inside palette.json.
    auto bytes = platform::ReadFile(dir + "/" + names[i]);
    if (!bytes) return Fail(Errorf("reading %s: %w", names[i], bytes.error()));
    data[i] = std::move(*bytes);
  }
  return ParseSources(data[0], data[1], data[2]);
}

}  // namespace vxo::artgen
