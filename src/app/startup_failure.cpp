#include "app/startup_failure.h"

#include "base/context.h"
#include "netclient/fetch.h"
#include "netclient/netclient.h"

namespace vxo::app {

ManifestFailure DescribeManifestFailure(const Error& err) {
  using Kind = netclient::NetworkError::Kind;
  const netclient::NetworkError* network = As<netclient::NetworkError>(err);
  const Kind kind = network ? network->kind : Kind::Other;
  if (kind == Kind::Certificate || As<netclient::SignatureRejected>(err)) return {"fetch.versionList.untrusted"};
  // A passed deadline or a quiet connection: the server took the request and said nothing.
  if (kind == Kind::NoAnswer || Is(err, kDeadlineExceeded) || Is(err, netclient::kStalled)) {
    return {"fetch.versionList.noAnswer"};
  }
  if (const int status = netclient::StatusCodeOf(err); status != 0) return {"fetch.versionList.serverError", status};
  if (network) return {"fetch.versionList.noConnection"};
  return {"fetch.versionList.failed"};
}

}  // namespace vxo::app
