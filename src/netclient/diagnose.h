// When the servers cannot be reached, where the chain broke: one address walked
// through parsing, name resolution, a direct TCP connection, a TLS handshake and a
// real request through the launcher's client, each step timed. Only logged. Every step
// gives up as soon as the token ends (cancelled, or its deadline passed).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "logging/logger.h"
#include "netclient/netclient.h"
#include "netclient/socket.h"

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

  // "every check passed", or "<step> failed: <error>"; a step that the token's
  // cancellation broke off (not its deadline) reads "<step> was broken off: <error>".
  std::string Summary() const;
  void LogTo(const logging::Logger& log) const;
};

// The "resolve DNS" step: the addresses of a host for a port.
using Resolver = std::function<Result<HostAddresses>(const std::string& host, const std::string& port)>;

struct DiagnoseSettings {
  // Empty: the system resolver (ResolveHost). Runs on a helper thread that the walk stops
  // waiting for when the token ends (a lookup cannot be stopped), so it may outlive the
  // call and must own everything it uses.
  Resolver resolve;
};

// Never fails: failures are steps. A token that ends stops the walk at the step it
// interrupts, which then fails with the token's error.
Diagnosis Diagnose(Client& client, const Context& ctx, std::string_view url, const DiagnoseSettings& settings = {});

}  // namespace vxo::netclient
