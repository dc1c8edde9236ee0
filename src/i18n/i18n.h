// Player-facing texts by message key. English is the reference language every other
// language falls back to; texts may hold positional placeholders ("%[1]s", "%[2]d").
// A key may also have a form for one operating system, written "key@linux": a bundle
// for that system shows it in place of the plain form, a bundle for any other system
// ignores it (see kSystem).
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/fs.h"
#include "base/error.h"
#include "base/fmt.h"
#include "base/system.h"

namespace vxo::i18n {

// One entry of the language registry "lang/languages.json".
struct Lang {
  std::string Code;      // its text file is Code + ".json"
  std::string Name;      // the language's own name
  bool Enabled = false;  // whether the player may pick it
  std::string FontHint;  // a layout font this language needs; may be empty
};

using Texts = std::map<std::string, std::string, std::less<>>;

class Bundle {
 public:
  // `strings`: language code -> key -> text, system forms ("key@linux") included; those
  // of `system` replace their plain keys, those of other systems are dropped.
  Bundle(std::vector<i18n::Lang> langs, std::map<std::string, Texts, std::less<>> strings,
         std::string_view system = kSystem);

  // The text of `key` in `lang`, else in English, else the key itself; formatted with
  // `args` when there are any, returned as written otherwise. Within each language the
  // system's form of the key comes before its plain form.
  template <class... A>
  std::string T(std::string_view lang, std::string_view key, const A&... args) const {
    const FmtArg list[] = {FmtArg(args)..., FmtArg(0)};
    return VT(lang, key, std::span<const FmtArg>(list, sizeof...(A)));
  }
  std::string VT(std::string_view lang, std::string_view key, std::span<const FmtArg> args) const;

  // The enabled languages in registry order.
  std::vector<i18n::Lang> Languages() const;
  bool Has(std::string_view code) const;
  std::optional<i18n::Lang> Lang(std::string_view code) const;
  // The first enabled language, or English when none is enabled.
  i18n::Lang Default() const;

 private:
  std::vector<i18n::Lang> langs_;  // every registry entry, enabled or not
  std::map<std::string, Texts, std::less<>> strings_;  // system forms already applied
};

// Loads the registry and every language file from the compiled-in tree.
[[nodiscard]] Result<Bundle> Load();
// The same from the "lang" folder of `files`, with the forms of `system`.
[[nodiscard]] Result<Bundle> Load(const assets::FS& files, std::string_view system = kSystem);

}  // namespace vxo::i18n
