#include "i18n/i18n.h"

#include "jsonutil/jsonutil.h"

namespace vxo::i18n {
namespace {

using jsonutil::Json;

// "hint.runAsAdmin@linux": the form of "hint.runAsAdmin" for that system.
constexpr char kSystemMark = '@';

// The plain keys of `texts`, each with the text of its form for `system` where it has
// one; the forms of other systems are left out.
Texts forSystem(Texts texts, std::string_view system) {
  Texts out;
  std::vector<std::pair<std::string, std::string>> forms;
  for (auto& [key, text] : texts) {
    size_t mark = key.rfind(kSystemMark);
    if (mark == std::string::npos) {
      out.insert_or_assign(key, std::move(text));
    } else if (std::string_view(key).substr(mark + 1) == system) {
      forms.emplace_back(key.substr(0, mark), std::move(text));
    }
  }
  for (auto& [key, text] : forms) out.insert_or_assign(std::move(key), std::move(text));
  return out;
}

// Members missing from an entry keep the defaults of Lang, so an entry without "enabled" is
// disabled. A null document or an absent list decodes to no languages, which Load then rejects
// because "en" is missing.
Result<std::vector<i18n::Lang>> decodeRegistry(std::string_view text) {
  auto doc = jsonutil::ParseFirst(text);
  if (!doc) return Fail(doc);
  std::vector<i18n::Lang> langs;
  if (auto r = jsonutil::ExpectObject(*doc, "registry"); !r) return Fail(r);
  // The list sits at the top level, hence the empty `where`. Its entries report as "languages", so
  // a numeric code fails on field languages.code.
  auto list = jsonutil::ReadList(*doc, "languages", "", [&](const Json& entry) -> Result<void> {
    constexpr std::string_view where = "languages";
    i18n::Lang lang;
    if (auto r = jsonutil::ExpectObject(entry, where); !r) return r;
    if (auto r = jsonutil::ReadString(entry, "code", lang.Code, where); !r) return r;
    if (auto r = jsonutil::ReadString(entry, "name", lang.Name, where); !r) return r;
    if (auto r = jsonutil::ReadBool(entry, "enabled", lang.Enabled, where); !r) return r;
    if (auto r = jsonutil::ReadString(entry, "fontHint", lang.FontHint, where); !r) return r;
    langs.push_back(std::move(lang));
    return {};
  });
  if (!list) return Fail(list);
  return langs;
}

Result<Texts> decodeTexts(std::string_view text) {
  auto doc = jsonutil::ParseFirst(text);
  if (!doc) return Fail(doc);
  Texts texts;
  // Null counts as an empty set of texts here; Load turns that into its "no translations" error.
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

Bundle::Bundle(std::vector<i18n::Lang> langs, std::map<std::string, Texts, std::less<>> strings,
               std::string_view system)
    : langs_(std::move(langs)) {
  for (auto& [code, texts] : strings) strings_.insert_or_assign(code, forSystem(std::move(texts), system));
}

Result<Bundle> Load(const assets::FS& files, std::string_view system) {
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
  return Bundle(std::move(langs), std::move(strings), system);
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
  // An empty text still counts as found and does not fall back. The view points into strings_ or
  // at the caller's key, and both outlive this call.
  std::string_view chosen = text ? std::string_view(*text) : key;
  // Without arguments the text skips the formatter, so its placeholders come back as written.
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

// The code is matched exactly, including case. A disabled language looks the same as an unknown
// one.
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
