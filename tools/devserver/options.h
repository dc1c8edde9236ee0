// The command line of vxostrel-devserver.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace vxo::devserver {

struct Options {
  bool help = false;
  std::string root = {};             // the served folder (--root)
  std::string caOut = {};            // where the authority's certificate is written (--ca-out)
  std::string accounts = {};         // the accounts file (--accounts); empty: no sign-in service
  std::string uploads = {};          // where uploaded logs are kept (--uploads); default "<root>-uploads"
  std::string gameIP = "127.0.0.1";  // "serverIP" of a sign-in (--game-ip)
  std::string downloadLink = {};     // "url" of a code 900 refusal (--download-link); default: the served root
  int port = 0;                      // the port on 127.0.0.1 (--port); 0: a free one
};

// `args` without the program's name. Checks that the root is a folder and that the
// uploads folder is not inside it (the server would hand the logs out).
[[nodiscard]] Result<Options> ParseOptions(const std::vector<std::string>& args);

}  // namespace vxo::devserver
