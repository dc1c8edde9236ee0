// The system's font files, found by file name: where a bare font file name that the
// client does not ship is looked for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vxo::ui::gfx {

// Full paths of the system's font files named `fileName`, compared without regard to
// letter case (as font file names are on the systems the layouts were made for); exact
// matches first, then by path. Empty when there are none or no font service.
std::vector<std::string> findSystemFonts(std::string_view fileName);

// Frees the font service's process-wide state (see ReleaseSystemFonts).
void releaseSystemFonts();

// The whole content of a system font file.
[[nodiscard]] Result<std::string> readSystemFont(const std::string& path);

}  // namespace vxo::ui::gfx
