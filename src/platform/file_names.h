// Which file-name rules the system the launcher runs on adds to the portable ones.
#pragma once

namespace vxo::platform {

// Windows compares names without regard to case and refuses some names and characters
// (see manifest's WindowsNameProblem); Linux takes every name the portable rules let by.
#ifdef _WIN32
inline constexpr bool kWindowsNames = true;
#else
inline constexpr bool kWindowsNames = false;
#endif

}  // namespace vxo::platform
