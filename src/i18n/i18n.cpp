#include "i18n/i18n.h"

#include <nlohmann/json.hpp>

namespace vxo::i18n {
namespace {

using json = nlohmann::json;
using Texts = std::map<std::string, std::string, std::less<>>;

Result<json> parseJSON(std::string_view text) {
  try {
    return json::parse(text);
  } catch (const json::exception& e) {
    return Fail(Error(e.what()));
  }
}

// The member of `obj` whose key equals `key` ignoring letter case, as JSON decoding
// into a record does; nullptr when absent.
const json* member(const json& obj, std::string_view key) {
  const json* found = nullptr;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    const std::string& k = it.key();
    if (k == key) return &*it;
    if (!found && k.size() == key.size() &&
        std::equal(k.begin(), k.end(), key.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      found = &*it;
    }
  }
  return found;
}

Result<std::vector<i18n::Lang>> decodeRegistry(std::string_view text) {
  auto doc = parseJSON(text);
  if (!doc) return Fail(doc.error());
  std::vector<i18n::Lang> langs;
  if (doc->is_null()) return langs;
  if (!doc->is_object()) return Fail(Error("the registry must be a JSON object"));
  const json* list = member(*doc, "languages");
  if (!list || list->is_null()) return langs;
  if (!list->is_array()) return Fail(Error("\"languages\" must be a list"));
  for (const json& entry : *list) {
    if (!entry.is_object()) return Fail(Error("each language must be a JSON object"));
    i18n::Lang lang;
    struct TextField {
      const char* key;
      std::string* out;
    };
    for (auto [key, out] : {TextField{"code", &lang.Code}, TextField{"name", &lang.Name},
                            TextField{"fontHint", &lang.FontHint}}) {
      const json* v = member(entry, key);
      if (!v || v->is_null()) continue;
      if (!v->is_string()) return Fail(Errorf("%q of a language must be a text", key));
      *out = v->get<std::string>();
    }
    if (const json* v = member(entry, "enabled"); v && !v->is_null()) {
      if (!v->is_boolean()) return Fail(Error("\"enabled\" of a language must be true or false"));
      lang.Enabled = v->get<bool>();
    }
    langs.push_back(std::move(lang));
  }
  return langs;
}

Result<Texts> decodeTexts(std::string_view text) {
  auto doc = parseJSON(text);
  if (!doc) return Fail(doc.error());
  Texts texts;
  if (doc->is_null()) return texts;
  if (!doc->is_object()) return Fail(Error("the texts must be a JSON object"));
  for (auto it = doc->begin(); it != doc->end(); ++it) {
    if (!it->is_string()) return Fail(Errorf("the text of %q must be a JSON string", it.key()));
    texts.insert_or_assign(it.key(), it->get<std::string>());
  }
  return texts;
}

}  // namespace

Result<Bundle> Load() { return Load(assets::Embedded()); }

Result<Bundle> Load(const assets::FS& files) {
  auto dir = files.Sub("lang");
  if (!dir) return Fail(Errorf("i18n: opening embedded translations: %w", dir.error()));
  auto registryText = dir->ReadFile("languages.json");
  if (!registryText) return Fail(Errorf("i18n: %w", registryText.error()));
  auto registry = decodeRegistry(*registryText);
  if (!registry) {
    return Fail(Errorf("i18n: %w", Errorf("parsing %s: %w", "languages.json", registry.error())));
  }

  std::vector<i18n::Lang> langs;
  std::map<std::string, Texts, std::less<>> strings;
  for (i18n::Lang& lang : *registry) {
    auto text = dir->ReadFile(lang.Code + ".json");
    if (!text) return Fail(Errorf("i18n: language %q: %w", lang.Code, text.error()));
    auto texts = decodeTexts(*text);
    if (!texts) {
      return Fail(Errorf("i18n: language %q: %w", lang.Code, Errorf("parsing %s.json: %w", lang.Code, texts.error())));
    }
    if (texts->empty()) return Fail(Errorf("i18n: language %q has no translations", lang.Code));
    strings.insert_or_assign(lang.Code, std::move(*texts));
    langs.push_back(std::move(lang));
  }
  if (!strings.contains("en")) return Fail(Errorf("i18n: the reference language %q is missing", "en"));
  return Bundle(std::move(langs), std::move(strings));
}

std::string Bundle::VT(std::string_view lang, std::string_view key, std::span<const FmtArg> args) const {
  auto lookup = [&](std::string_view code) -> const std::string* {
    auto texts = strings_.find(code);
    if (texts == strings_.end()) return nullptr;
    auto text = texts->second.find(key);
    return text == texts->second.end() ? nullptr : &text->second;
  };
  const std::string* text = lookup(lang);
  if (!text && lang != "en") text = lookup("en");
  std::string_view chosen = text ? std::string_view(*text) : key;
  if (args.empty()) return std::string(chosen);
  return VSprintf(chosen, args);
}

std::vector<i18n::Lang> Bundle::Languages() const {
  std::vector<i18n::Lang> out;
  for (const auto& l : langs_) {
    if (l.Enabled) out.push_back(l);
  }
  return out;
}

bool Bundle::Has(std::string_view code) const { return Lang(code).has_value(); }

std::optional<i18n::Lang> Bundle::Lang(std::string_view code) const {
  for (const auto& l : langs_) {
    if (l.Enabled && l.Code == code) return l;
  }
  return std::nullopt;
}

i18n::Lang Bundle::Default() const {
  for (const auto& l : langs_) {
    if (l.Enabled) return l;
  }
  return i18n::Lang{"en", "English", true, ""};
}

}  // namespace vxo::i18n
