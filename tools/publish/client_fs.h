// What the publishing tool asks of the system beyond the platform layer: its arguments
// as UTF-8, the names in a folder, what is at a path, a path with every link resolved, and a system failure said
// again in the tool's own words. Paths are UTF-8 with "/" separators.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace vxo::publish {

// The program's arguments after its name, as UTF-8 (on Windows from the wide command
// line: `argv` is in the ANSI code page there).
std::vector<std::string> ProgramArguments(int argc, char** argv);

enum class EntryType { File, Folder, Link, Other };

// The names in the folder, without "." and "..": "read folder <dir>: ...".
[[nodiscard]] Result<std::vector<std::string>> FolderNames(const std::string& dir);

// What is at `path`, a link there itself (Link) or, with `follow`, what it leads to.
// A failure reads "<what>: <the system's reason>".
[[nodiscard]] Result<EntryType> TypeAt(const std::string& path, bool follow, const std::string& what);

// The absolute path with every link resolved, "/"-separated: "resolve <path>: ...".
[[nodiscard]] Result<std::string> RealPath(const std::string& path);

// "<what>: <the system's reason>" for the system failure in `err`'s chain, keeping its
// code and kind (an errno on Linux, a GetLastError() code on Windows).
Error SystemFailure(const std::string& what, const Error& err);

}  // namespace vxo::publish
