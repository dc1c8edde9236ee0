// The operating system this build is for, named in one place. Texts that name the
// system's own things (where to get write access, what a missing display means) come in
// a form per system, and the texts bundle picks the one for this name.
#pragma once

#include <string_view>

namespace vxo {

#if defined(_WIN32)
inline constexpr std::string_view kSystem = "windows";
#else
inline constexpr std::string_view kSystem = "linux";
#endif

}  // namespace vxo
