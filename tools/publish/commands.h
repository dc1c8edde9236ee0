// The subcommands of vxostrel-publish. Each checks everything it can before it writes
// anything, writes every file through a temporary file, and returns the report it
// prints on success.
#pragma once

#include <string>

#include "args.h"
#include "base/error.h"

namespace vxo::publish {

[[nodiscard]] Result<std::string> Execute(const HelpCommand& c);
[[nodiscard]] Result<std::string> Execute(const KeygenCommand& c);
[[nodiscard]] Result<std::string> Execute(const FilesCommand& c);
[[nodiscard]] Result<std::string> Execute(const ManifestCommand& c);
[[nodiscard]] Result<std::string> Execute(const SignCommand& c);

}  // namespace vxo::publish
