// For the crash-capture test program: a page that may be read but not written, so that
// a write to it is a real fault the sanitizers let through.
#pragma once

namespace vxo::guard {

void* ReadOnlyPage();

}  // namespace vxo::guard
