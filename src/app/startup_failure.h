// Internal to the windowed launcher: what the player is told when the version list could
// not be fetched at start, chosen by the kind of the failure, never by its text.
#pragma once

#include <string_view>

#include "base/error.h"

namespace vxo::app {

struct ManifestFailure {
  std::string_view key;  // the message key
  int status = 0;        // the server's status, for "fetch.versionList.serverError"
};

// The words for a failed manifest fetch: the server's certificate or the signature was
// refused; the server did not answer in time; it answered with an error status; no
// connection could be made; otherwise the plain "fetch.versionList.failed".
ManifestFailure DescribeManifestFailure(const Error& err);

}  // namespace vxo::app
