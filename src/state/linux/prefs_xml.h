// The preferences file's document.
#pragma once

#include <string_view>

#include "state/prefs.h"

namespace vxo::state {

// The entries of a preferences document; a document that is not one is an error.
[[nodiscard]] Result<Prefs> ParsePrefs(std::string_view xml);

}  // namespace vxo::state
