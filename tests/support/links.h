// Test helpers: links made the way the system makes them, for tests of what follows
// them. Each says false, with the reason, where the system cannot make one (Windows
// without the right to make symbolic links; Wine, which keeps no reparse points).
#pragma once

#include <string>

namespace vxo::testing {

// A link at `at` to the folder `target` (an absolute path): a symbolic link on Linux, a
// junction on Windows.
bool MakeFolderLink(const std::string& target, const std::string& at, std::string& why);

// A symbolic link at `at` to `target` (a file or folder; relative to the link's folder
// or absolute).
bool MakeSymlink(const std::string& target, const std::string& at, bool folder, std::string& why);

}  // namespace vxo::testing
