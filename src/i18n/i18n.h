// Player-facing texts by message key. English is the reference language every other
// language falls back to; texts may hold positional placeholders ("%[1]s", "%[2]d").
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

namespace vxo::i18n {

// One entry of the language registry "lang/languages.json".
struct Lang {
  std::string Code;      // its text file is Code + ".json"
  std::string Name;      // the language's own name
  bool Enabled = false;  // whether the player may pick it
  std::string FontHint;  // a layout font this language needs; may be empty
};

class Bundle {
 public:
  Bundle(std::vector<i18n::Lang> langs, std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> strings)
      : langs_(std::move(langs)), strings_(std::move(strings)) {}

  // The text of `key` in `lang`, else in English, else the key itself; formatted with
  // `args` when there are any, returned as written otherwise.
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
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> strings_;
};

// Loads the registry and every language file from the compiled-in tree.
[[nodiscard]] Result<Bundle> Load();
// The same from the "lang" folder of `files`.
[[nodiscard]] Result<Bundle> Load(const assets::FS& files);

}  // namespace vxo::i18n
