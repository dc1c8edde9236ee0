// A table of files compiled into the program by vxo_embed_tree / vxo_embed_generated
// (cmake/embed.cmake). For a SYMBOL given there, the assembler defines
//   extern "C" const VxoEmbeddedFile SYMBOL_table[];  // sorted by name
//   extern "C" const uint64_t SYMBOL_count;
// which the module using them declares.
#pragma once

#include <cstdint>

extern "C" {
struct VxoEmbeddedFile {
  const char* name;
  const unsigned char* data;
  uint64_t size;
};
}
