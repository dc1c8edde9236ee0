#include "platform/native_path.h"

namespace vxo::platform {

NativeString NativePath(std::string_view utf8) { return NativeString(utf8); }

std::string NativeText(const NativeString& native) { return native; }

}  // namespace vxo::platform
