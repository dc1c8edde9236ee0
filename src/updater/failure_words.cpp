#include "updater/failure_words.h"

#include "base/context.h"
#include "hashutil/hashutil.h"
#include "netclient/fetch.h"
#include "netclient/netclient.h"

namespace vxo::updater {

RunFailure DescribeRunFailure(const RunResult& r) {
  if (r.Cancelled()) return {"result.cancelled", {}};
  if (r.Err && Classify(*r.Err) == Reason::NoSpace) {
    // Before the download the check knows how much is needed; a disk that fills while
    // the files arrive only tells that it is full.
    if (const auto* space = As<InsufficientSpace>(*r.Err)) {
      return {"result.noSpace", hashutil::FormatBytes(space->required)};
    }
    return {"result.diskFull", {}};
  }
  return {"result.failed", {}};
}

ManifestFailure DescribeManifestFailure(const Error& err) {
  using Kind = netclient::NetworkError::Kind;
  if (Is(err, kCancelled)) return {"fetch.versionList.cancelled"};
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

}  // namespace vxo::updater
