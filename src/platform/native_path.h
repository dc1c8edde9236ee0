// Paths are UTF-8 text everywhere in the launcher; they cross into the system here, and
// only here. On Linux the bytes go as they are; on Windows they become UTF-16 for the
// wide calls (the narrow calls and std::filesystem's narrow constructor would read them
// in the ANSI code page).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vxo::platform {

#ifdef _WIN32
using NativeString = std::wstring;
#else
using NativeString = std::string;
#endif

// The path in the system's own form, and the UTF-8 text of one that the system gave.
NativeString NativePath(std::string_view utf8);
std::string NativeText(const NativeString& native);

// A std::filesystem::path of a UTF-8 path, and a path's UTF-8 text (with the system's
// separators). Never build a path from a narrow string or read one with string().
std::filesystem::path FsPath(std::string_view utf8);
std::string PathText(const std::filesystem::path& path);
// The same with "/" separators.
std::string GenericPathText(const std::filesystem::path& path);

}  // namespace vxo::platform
