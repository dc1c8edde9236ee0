// The validator's rules for one element and for one font file name, shared by the
// view and document checks. Internal to the package.
#pragma once

#include <string>
#include <string_view>

#include "ui/layout/layout.h"

namespace vxo::ui::layout {

// The rectangle an element's bounds must lie in: the scene for "main", the panel for
// the others. `name` reads "the scene" or "the login panel".
struct Area {
  std::string name;
  Size size;
};

// The element rules in their fixed order; `label` opens every message
// ("layout: view \"main\" element \"start\"").
[[nodiscard]] Result<void> checkElement(const Layout& layout, std::string_view view, const Element& e,
                                        const std::string& label, const Area& area);

// A font file must be a plain .ttf or .otf file name; the message has no prefix.
[[nodiscard]] Result<void> checkFontFile(std::string_view file);

}  // namespace vxo::ui::layout
