#include "netclient/proxy_script.h"

#include "netclient/proxy.h"
#include "netclient/socket.h"

namespace vxo::netclient {

ScriptProxy::ScriptProxy(ProxyScriptResolver resolve, std::string config, logging::Logger log)
    : resolve_(std::move(resolve)), config_(std::move(config)), log_(std::move(log)) {}

std::string ScriptProxy::For(const Context& ctx, std::string_view url) {
  auto u = SplitURL(url);
  if (!u) return "";
  const std::string key = u->scheme + "://" + u->host + ":" + u->port;
  {
    std::lock_guard lock(mu_);
    if (auto it = known_.find(key); it != known_.end()) return proxyFromList(it->second, url);
  }
  // Asked outside the lock, so that one slow answer holds up no other server; two
  // requests for a new server at once may both ask.
  auto answer = AwaitAbandonable<std::string>(ctx, [resolve = resolve_, target = std::string(url)] {
    return resolve(target);
  });
  if (!answer && ctx.Err()) return "";
  std::lock_guard lock(mu_);
  if (!answer && !failureLogged_) {
    failureLogged_ = true;
    log_.Info("Windows resolves its proxy through a script (PAC/WPAD), which this launcher does not evaluate; "
              "connections are made directly",
              "config", config_, "error", answer.error());
  }
  const std::string list = answer ? *answer : "";
  known_.insert_or_assign(key, list);
  return proxyFromList(list, url);
}

}  // namespace vxo::netclient
