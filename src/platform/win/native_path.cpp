/*
 * Converts paths between UTF-8 and the system's UTF-16 strings, leaving separators, prefixes and
 * length as they are.
 */
#include "platform/native_path.h"

#include "base/utf8.h"

namespace vxo::platform {

NativeString NativePath(std::string_view utf8) {
  const std::u16string wide = utf8::ToUTF16(utf8);
  return NativeString(wide.begin(), wide.end());
}

std::string NativeText(const NativeString& native) {
  return utf8::FromUTF16(std::u16string(native.begin(), native.end()));
}

}  // namespace vxo::platform
