// The named colours of the art. One palette for the whole launcher keeps the pictures
// coherent; a season (Christmas) changes a few of its colours.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "raster.h"

namespace vxo::artgen {

struct Palette {
  Col night, deep, navy, teal, tealBright, aqua;  // sky and plates, darkest first
  Col gold, goldLight, goldDeep;                  // accents and borders
  Col ivory, ink, danger;                         // text, text shadow, warnings
  Col snow, holly, berry, ember;                  // seasonal details
  Col tank, dmg, heal, buff, trader;              // the class tones

  // The colour of a name ("gold", "tank"), or nullptr.
  const Col* Find(std::string_view name) const;
  Col* Find(std::string_view name) { return const_cast<Col*>(std::as_const(*this).Find(name)); }
  // Every name, in declaration order.
  static const std::vector<std::string_view>& Names();
};

// "#RRGGBB" or "#RRGGBBAA" (the "#" may be left out).
[[nodiscard]] Result<Col> ParseColor(std::string_view text);

}  // namespace vxo::artgen
