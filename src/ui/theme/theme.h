// Themes and seasons: which theme the launcher wears on a given day, the chain of
// themes a theme extends, and the Theme value through which the views find their art
// by plain names ("button_start"), preferring the interface language's art.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/fs.h"
#include "base/error.h"
#include "ui/gfx/image.h"

namespace vxo::ui::theme {

// The cause of Image's error when no theme of the chain has the picture (as opposed to a
// file that cannot be read or decoded).
extern const Error kNoImage;

// The settings file in the compiled-in tree.
inline constexpr std::string_view kSettingsFile = "theme/settings.json";

// Two month-days ("12-16", "12-25"), both days included. A range whose To lies before
// its From runs over the turn of the year.
struct DateRange {
  std::string From;
  std::string To;

  // Both dates empty is valid (an empty range); otherwise both must be month-days.
  [[nodiscard]] Result<void> Validate() const;
  // Whether the day lies in the range; a range with a date that does not parse holds
  // no day.
  bool Contains(int month, int day) const;
  bool IsZero() const { return From.empty() && To.empty(); }
};

// A theme worn every year between two month-days.
struct Season {
  std::string Theme;  // "theme"
  std::string From;   // "from"
  std::string To;     // "to"

  DateRange Range() const { return {From, To}; }
};

// The content of theme/settings.json. Decoding is strict: other members are errors.
struct Settings {
  std::string Theme;                // "theme": worn outside every season
  std::vector<Season> Seasons = {};  // "seasons": in order of precedence

  // A default theme, and every season with a theme and a valid pair of dates. The first
  // failure is returned; theme names are not looked up here.
  [[nodiscard]] Result<void> Validate() const;
  // The theme of the first season holding the day, else the default theme.
  std::string ThemeFor(int month, int day) const;
};

// The content of theme/<name>/theme.json. Decoding is strict.
struct Info {
  std::string Extends;  // "extends": the parent theme; empty for none
};

// Reads kSettingsFile and parses it; every failure reads "theme/settings.json: ...".
[[nodiscard]] Result<Settings> LoadSettings(const assets::FS& fsys);
// Strict decoding ("settings: <json error>"), then Validate.
[[nodiscard]] Result<Settings> ParseSettings(std::string_view data);
// Strict decoding of a theme.json ("theme.json: <json error>").
[[nodiscard]] Result<Info> ParseInfo(std::string_view data);

// The theme's folder: "theme/" followed by the name.
std::string Dir(std::string_view name);

// The names of the extends chain, the named theme first and its most distant ancestor
// last. Fails on a missing theme, an unreadable or invalid theme.json and a cycle. An
// empty name gives an empty chain.
[[nodiscard]] Result<std::vector<std::string>> Chain(const assets::FS& fsys, std::string_view name);

// A worn theme in one interface language: finds images along the extends chain and
// keeps the decoded ones. Copies share the file tree, the chain and the cache; Image
// may be called from any thread.
class Theme {
 public:
  // Turns a file's bytes into an image (PNG unless a test watches the decoding).
  using Decoder = std::function<Result<gfx::RGBA>(std::string_view data)>;
  using ImagePtr = std::shared_ptr<const gfx::RGBA>;

  // The worn theme's name, the first of the chain.
  const std::string& Name() const { return chain_->front(); }
  std::vector<std::string> Chain() const { return *chain_; }
  const std::string& Language() const { return lang_; }

  // The same theme for another language, with a cache of its own.
  Theme ForLanguage(std::string_view lang) const;

  // The image theme/<theme>/<lang>/<name>.png or theme/<theme>/shared/<name>.png of the
  // first theme of the chain that has one, language art first. Decoded images are kept;
  // failures are not. A file that exists but does not decode ends the search.
  [[nodiscard]] Result<ImagePtr> Image(std::string_view name) const;

 private:
  struct Cache;
  friend Result<Theme> New(const assets::FS&, std::string_view, std::string_view, Decoder);

  Theme(assets::FS fsys, std::shared_ptr<const std::vector<std::string>> chain, std::string lang, Decoder decode);

  assets::FS fsys_;
  std::shared_ptr<const std::vector<std::string>> chain_;  // never empty
  std::string lang_;
  Decoder decode_;
  std::shared_ptr<Cache> cache_;
};

// The theme `name` (its chain resolved) for the language `lang`, with an empty cache.
// An empty name is no theme.
[[nodiscard]] Result<Theme> New(const assets::FS& fsys, std::string_view name, std::string_view lang,
                                Theme::Decoder decode = {});

}  // namespace vxo::ui::theme
