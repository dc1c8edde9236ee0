// The console mode's exit codes, one per way a run can end (documented in the README).
#pragma once

#include <string_view>

namespace vxo::launcher {

enum ExitCode : int {
  kExitOK = 0,
  kExitCouldNotStart = 1,  // configuration, texts, nothing installable: no update ran
  kExitFailed = 2,         // the update failed for another reason
  kExitNetwork = 3,
  kExitNoSpace = 4,
  kExitPermission = 5,
  kExitCorrupted = 6,
  kExitLocked = 7,
  kExitCancelled = 8,       // stopped by SIGTERM
  kExitInterrupted = 130,   // stopped by Ctrl+C, as shells expect (128 + SIGINT)
};

// The code of an update that failed for `reason` (a reason of the update engine).
inline ExitCode ExitCodeFor(std::string_view reason, bool interrupted) {
  if (reason == "cancelled") return interrupted ? kExitInterrupted : kExitCancelled;
  if (reason == "network") return kExitNetwork;
  if (reason == "no-space") return kExitNoSpace;
  if (reason == "permission") return kExitPermission;
  if (reason == "corrupted") return kExitCorrupted;
  if (reason == "locked") return kExitLocked;
  return kExitFailed;
}

}  // namespace vxo::launcher
