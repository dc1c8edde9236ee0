// The player's words for a failure, chosen by its kind, never by its text: the final
// message of an update that failed, and what to say when the version list (the
// manifest) could not be fetched. The window and the console say the same things.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "updater/updater.h"

namespace vxo::updater {

// A message key with the argument it takes, if any.
struct RunFailure {
  std::string_view key;
  std::string size;  // for "result.noSpace": the space the downloads need (FormatBytes)
};
// The final message of a failed run (`r.Err` set), whichever phase it failed in:
// "result.cancelled"; "result.noSpace" with the size the free-space check asked for;
// "result.diskFull" for a disk that filled while the files arrived (only that it is full
// is known then); otherwise "result.failed".
RunFailure DescribeRunFailure(const RunResult& r);

struct ManifestFailure {
  std::string_view key;  // the message key
  int status = 0;        // the server's status, for "fetch.versionList.serverError"
};
// The words for a failed manifest fetch: cancelled; the server's certificate or the
// signature was refused; the server did not answer in time; it answered with an error
// status; no connection could be made; otherwise the plain "fetch.versionList.failed".
ManifestFailure DescribeManifestFailure(const Error& err);

}  // namespace vxo::updater
