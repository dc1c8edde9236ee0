/*
 * Allocates a fresh, zero-filled 4096-byte page that faults on writes, or returns null.
 */
#include "guard/read_only_page.h"

#include <windows.h>

namespace vxo::guard {

void* ReadOnlyPage() { return ::VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY); }

}  // namespace vxo::guard
