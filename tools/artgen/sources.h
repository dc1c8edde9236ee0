// The editable sources of the launcher's art, read from the art/ folder:
//   palette.json  the colours, by name, with the Christmas season's changes
//   texts.json    every text drawn into the art, per language and for all languages
//   images.json   every image of every theme: kind, size, states and what it shows
// Reading is strict (unknown members and missing texts are errors naming the file), so
// a typo in the art sources stops the build instead of drawing the wrong picture.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "palette.h"
#include "ui/gfx/image.h"

namespace vxo::artgen {

enum class Kind { Scene, Panel, Button, CloseButton, ClassButton, Icon, Flag, Progress };

// A text drawn into a panel: a key of texts.json, its rectangle and size.
struct Caption {
  std::string text;
  gfx::Rect rect;
  double points = 10;
};

// One image of the art (its states are more images of the same size).
struct ImageSpec {
  std::string name;
  Kind kind = Kind::Button;
  int width = 0, height = 0;
  std::vector<std::string> states;  // suffixes without "_": "hover", "disabled", "selected"
  std::string style;                // button: "primary"/"secondary"; icon: "badge"/"plate"/"bare"
  std::string season;               // "" or "christmas"
  std::string text;                 // button text key, or a panel's title key
  double points = 11;               // size of the button text or the panel title
  std::string glyph;                // icons and class buttons: the pictogram
  std::string tone;                 // the pictogram's palette colour (empty: the kind's own)
  std::string part;                 // progress: "start", "fill" or "end"
  std::string badge;                // panel: "error", "warning" or ""
  std::map<std::string, std::string> patterns;  // flag: language → "crosses" or "stripes"
  std::vector<Caption> labels;      // panel texts
  std::vector<gfx::Rect> fields;    // panel: wells behind the text fields
  std::vector<gfx::Rect> rows;      // panel: plates behind the Quick Login rows
  std::vector<gfx::Rect> tracks;    // scene: grooves behind progress bars
  int dock = 0;                     // scene: where the dark band at the bottom begins
};

struct ThemeArt {
  std::string theme;                    // the theme folder's name
  std::vector<ImageSpec> perLanguage;   // drawn once for each language, into its folder
  std::vector<ImageSpec> shared;        // drawn once, into "shared"
};

struct Sources {
  Palette palette;
  Palette christmas;  // the palette with the season's changes
  std::vector<std::string> languages;
  // Text key → text, per language code and under "shared".
  std::map<std::string, std::map<std::string, std::string>> texts;
  std::vector<ThemeArt> themes;
  std::string iconPath;   // where the application icon goes in the tree
  std::vector<int> iconSizes;

  const Palette& PaletteFor(std::string_view season) const { return season == "christmas" ? christmas : palette; }
  // The text of `key` for a language code or "shared" (validated when loading).
  const std::string& Text(std::string_view table, std::string_view key) const;
};

// The three files' contents, each parsed and checked against the others.
[[nodiscard]] Result<Sources> ParseSources(std::string_view palette, std::string_view texts, std::string_view images);
// Reads palette.json, texts.json and images.json from the folder.
[[nodiscard]] Result<Sources> LoadSources(const std::string& dir);

}  // namespace vxo::artgen
