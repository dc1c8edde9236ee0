// Windows: ordinary memory for pixels (large pages there need a privilege that a user's
// program does not hold).
#include "ui/gfx/pixel_memory.h"

#include <new>

namespace vxo::ui::gfx {

void* AllocatePixels(size_t bytes) { return ::operator new(bytes); }

void FreePixels(void* p, size_t) { ::operator delete(p); }

}  // namespace vxo::ui::gfx
