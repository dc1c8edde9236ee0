// The console mode's exit codes, one per way a run can end (documented in the README).
#pragma once

#include "updater/reason.h"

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

// The code of an update that failed for `reason`.
inline ExitCode ExitCodeFor(updater::Reason reason, bool interrupted) {
  switch (reason) {
    case updater::Reason::Cancelled: return interrupted ? kExitInterrupted : kExitCancelled;
    case updater::Reason::Network: return kExitNetwork;
    case updater::Reason::NoSpace: return kExitNoSpace;
    case updater::Reason::Permission: return kExitPermission;
    case updater::Reason::Corrupted: return kExitCorrupted;
    case updater::Reason::Locked: return kExitLocked;
    default: return kExitFailed;
  }
}

}  // namespace vxo::launcher
