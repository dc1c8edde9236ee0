// Faults the tests put into the swap of builds, where a real file system without hard
// links (or a rename that fails halfway) is not at hand.
#pragma once

namespace vxo::selfupdate::testing {

// From now on the hard link that gives the running build its ".old" name fails with
// `linkErrno`, and the rename of the ".new" file onto the executable with
// `installErrno` (0: the real call).
void FailSwap(int linkErrno, int installErrno);

}  // namespace vxo::selfupdate::testing
