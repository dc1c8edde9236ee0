// Loopback ports for tests.
#pragma once

namespace vxo::testing {

// A port on 127.0.0.1 that was free a moment ago: nothing listens there (until a test
// starts something on it). 0 when none could be found.
int FreePort();

}  // namespace vxo::testing
