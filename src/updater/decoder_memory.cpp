#include "updater/decoder_memory.h"

#include <cstdlib>

#include "platform/pages.h"

namespace vxo::updater {

namespace {

constexpr size_t kDirectMapping = 256u << 10;

// Each block starts with a header that says how it was made; 16 bytes keep the caller's
// memory aligned as malloc's is.
struct alignas(16) BlockHeader {
  size_t mapped;  // the mapping's length, or 0 for a heap block
};

}  // namespace

void* AllocDecoderBlock(size_t bytes) {
  size_t n = 0;
  if (__builtin_add_overflow(bytes, sizeof(BlockHeader), &n)) return nullptr;
  void* p = nullptr;
  size_t mapped = 0;
  if (n >= kDirectMapping) {
    if (!(p = platform::MapPages(n))) return nullptr;
    mapped = n;
  } else if (!(p = std::malloc(n))) {
    return nullptr;
  }
  static_cast<BlockHeader*>(p)->mapped = mapped;
  return static_cast<BlockHeader*>(p) + 1;
}

void FreeDecoderBlock(void* block) {
  if (!block) return;
  BlockHeader* h = static_cast<BlockHeader*>(block) - 1;
  if (h->mapped != 0) {
    platform::UnmapPages(h, h->mapped);
  } else {
    std::free(h);
  }
}

}  // namespace vxo::updater
