// What the console control handler does with one event, reachable by the tests: Wine
// generates Ctrl+C in a console but neither Ctrl+Break nor the console's closing.
#pragma once

namespace vxo::platform {

// Hands console control event `type` (CTRL_C_EVENT ...) to the live StopSignals;
// whether it was taken (false for an unknown event or when none lives, so that the
// system's default, ending the process, applies). With `holdOnClose` a close, log-off
// or shutdown then holds the calling thread until the process ends.
bool HandleConsoleEvent(unsigned long type, bool holdOnClose);

}  // namespace vxo::platform
