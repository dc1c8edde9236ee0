/*
 * Converts between UTF-8 text and std::filesystem::path by way of char8_t strings, which the
 * standard library takes as UTF-8 whatever the locale or code page.
 */
#include "platform/native_path.h"

namespace vxo::platform {

namespace {
std::string bytes(const std::u8string& s) { return std::string(s.begin(), s.end()); }
}  // namespace

std::filesystem::path FsPath(std::string_view utf8) { return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())); }

std::string PathText(const std::filesystem::path& path) { return bytes(path.u8string()); }

std::string GenericPathText(const std::filesystem::path& path) { return bytes(path.generic_u8string()); }

}  // namespace vxo::platform
