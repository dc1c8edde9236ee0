// Faults the tests put into the swap of builds, where a file system without hard links,
// a volume that replaces a running program's name, or a rename that fails halfway is
// not at hand.
#pragma once

namespace vxo::selfupdate::testing {

// keepError: on Linux, the hard link that gives the running build its ".old" name;
// on Windows, the replace of the running build's name with POSIX semantics.
inline constexpr int kKeepWorks = -1;  // Windows: that replace done by an ordinary replacing rename

// From now on the step that keeps a complete build at the path fails with `keepError`
// (an errno on Linux, a Windows error code on Windows), and the rename of the ".new"
// file onto the executable with `installError` (0: the real calls).
void FailSwap(int keepError, int installError);

}  // namespace vxo::selfupdate::testing
