// The proxy that a proxy script (or automatic detection) names for a server, when the
// system evaluates scripts for the launcher (Windows: WinHTTP, in its own service). The
// answer is asked once per scheme, host and port and kept for the life of the client.
// When the system cannot say, the connection is direct, and that is logged once.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "logging/logger.h"

namespace vxo::netclient {

// The system's answer for one address: a proxy list ("host:port", "http=h:p;https=h:p"),
// "" for a direct connection. May block (fetching a script, detection).
using ProxyScriptResolver = std::function<Result<std::string>(std::string_view url)>;

class ScriptProxy {
 public:
  // `config`: Describe of the settings, for the log.
  ScriptProxy(ProxyScriptResolver resolve, std::string config, logging::Logger log);

  // The proxy address for a request to `url` ("http://host:port"), or "" (direct). A
  // token that ends while the system is asked gives "" at once, and nothing is kept.
  std::string For(const Context& ctx, std::string_view url);

 private:
  ProxyScriptResolver resolve_;
  std::string config_;
  logging::Logger log_;
  std::mutex mu_;
  std::map<std::string, std::string> known_;  // "scheme://host:port" → proxy list
  bool failureLogged_ = false;
};

}  // namespace vxo::netclient
