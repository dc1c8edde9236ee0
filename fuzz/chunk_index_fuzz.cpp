// Fuzz target for the chunk index: an index it accepts covers its file exactly, within
// the chunker's limits, and encodes back to the same bytes. The first 8 bytes are the
// file's published size, the rest the index.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "delta/chunk_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  uint64_t fileSize = 0;
  std::memcpy(&fileSize, data, 8);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 8, size - 8);
  auto index = vxo::delta::DecodeChunkIndex(bytes, fileSize);
  if (!index) return 0;
  uint64_t sum = 0;
  for (const auto& c : index->chunks) {
    if (c.length == 0 || c.length > vxo::delta::kChunkerParams.max) __builtin_trap();
    sum += c.length;
  }
  if (sum != fileSize || vxo::delta::EncodeChunkIndex(*index) != bytes) __builtin_trap();
  return 0;
}
