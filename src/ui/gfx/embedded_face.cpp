// The bold face compiled into the program (see CMakeLists.txt: Go Bold from the
// build machine's fonts-go package), laid down by the assembler.
#include <cstdint>
#include <string_view>

#include "base/embedded.h"
#include "ui/gfx/face.h"

extern "C" {
extern const VxoEmbeddedFile vxo_gfx_fonts_table[];
extern const uint64_t vxo_gfx_fonts_count;
}

namespace vxo::ui::gfx {

std::string_view embeddedFace() {
  if (vxo_gfx_fonts_count == 0) return {};
  return {reinterpret_cast<const char*>(vxo_gfx_fonts_table[0].data), vxo_gfx_fonts_table[0].size};
}

}  // namespace vxo::ui::gfx
