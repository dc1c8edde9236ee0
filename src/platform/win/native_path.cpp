#include "platform/native_path.h"

#include "base/utf8.h"

namespace vxo::platform {

NativeString NativePath(std::string_view utf8) {
  const std::u16string wide = utf8::ToUTF16(utf8);
  return NativeString(wide.begin(), wide.end());
}

}  // namespace vxo::platform
