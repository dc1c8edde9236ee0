// Windows: the launcher's own registry key (HKCU\Software\VXOstrel\Launcher), which
// a launcher under test writes as it would for a player. On Linux the same store lies
// below $XDG_CONFIG_HOME, which each test points at a folder of its own.
#pragma once

namespace vxo::testing {

// Removes the key with everything in it: the next launcher starts as on a fresh account.
void ForgetLauncherState();
// Whether the key exists.
bool LauncherStateExists();

}  // namespace vxo::testing
