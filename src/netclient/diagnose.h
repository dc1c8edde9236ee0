// When the servers cannot be reached, where the chain broke: one address walked
// through parsing, name resolution, a direct TCP connection, a TLS handshake and a
// real request through the launcher's client, each step timed. Only logged.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "logging/logger.h"
#include "netclient/netclient.h"

namespace vxo::netclient {

struct Step {
  std::string Name;    // "parse the URL", "resolve DNS", "connect TCP", "TLS handshake", "HTTPS request"
  std::string Detail;  // what it found; empty on failure
  std::optional<Error> Err;
  std::chrono::nanoseconds Took{0};

  bool OK() const { return !Err.has_value(); }
};

struct Diagnosis {
  std::string URL;
  std::vector<Step> Steps;  // in order, ending at the first failure
  std::string Proxy;        // Describe of the desktop proxy settings
  bool ScriptOnly = false;  // a PAC script or auto-detection, and no proxy server

  // "every check passed", or "<step> failed: <error>".
  std::string Summary() const;
  void LogTo(const logging::Logger& log) const;
};

// Never fails: failures are steps.
Diagnosis Diagnose(Client& client, const Context& ctx, std::string_view url);

}  // namespace vxo::netclient
