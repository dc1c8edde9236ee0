/*
 * Maps a fresh anonymous page on each call.
 */
#include "guard/read_only_page.h"

#include <sys/mman.h>

namespace vxo::guard {

// Failure returns MAP_FAILED, not null.
void* ReadOnlyPage() { return ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0); }

}  // namespace vxo::guard
