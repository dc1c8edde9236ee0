// Internal to Quick Login: the profiles' JSON form, the text inside the sealed file.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "quicklogin/profile.h"

namespace vxo::quicklogin {

// The one error of every file that cannot be opened or decoded.
extern const Error kUnreadable;

// The list as a compact JSON array of 5 profile objects or nulls.
std::string encodeList(const List& list);
// Missing trailing elements stay empty, surplus ones are ignored; a document that is
// not such an array, or a profile with an invalid icon, is kUnreadable.
[[nodiscard]] Result<List> decodeList(std::string_view json);

}  // namespace vxo::quicklogin
