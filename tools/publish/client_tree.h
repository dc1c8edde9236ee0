// The files of a client folder as they will be published: every regular file under
// the folder, found recursively, named by its "/"-separated path relative to the
// folder and sorted by that path. Symbolic links are followed only while they stay
// inside the folder.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace vxo::publish {

struct ClientFile {
  std::string path;    // relative, "/"-separated, as published
  std::string source;  // where to read it
};

[[nodiscard]] Result<std::vector<ClientFile>> ListClientFiles(const std::string& root);

}  // namespace vxo::publish
