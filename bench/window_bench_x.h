// The private X server that the window benchmarks start: the window tests' own fixture
// (Xvfb, optionally with a compositing manager), so that a benchmark never touches the
// desktop it runs on.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "support/x_server.h"

namespace vxo::bench {

using vxo::testing::XServer;
using vxo::testing::XServerOptions;

// Starts a server, or ends the program with the reason.
inline std::unique_ptr<XServer> StartXOrExit(const XServerOptions& options = {}) {
  auto server = XServer::Start(options);
  if (!server) {
    std::fprintf(stderr, "error: %s\n", server.error().Message().c_str());
    std::exit(1);
  }
  return std::move(*server);
}

}  // namespace vxo::bench
