#include "updater/reason.h"

#include <cerrno>

#include "netclient/netclient.h"
#include "platform/tree.h"

namespace vxo::updater {

const Error kNoSource("no download source");

Error pathConflictError(const std::string& path) {
  return Error::WithPayload("a directory exists where the file " + path + " should be", PathConflict{path});
}

bool isNetworkError(const Error& err) {
  return As<netclient::NetworkError>(err) || Is(err, kDeadlineExceeded) || Is(err, netclient::kStalled) ||
         netclient::StatusCodeOf(err) != 0;
}

Reason Classify(const std::optional<Error>& err) {
  if (!err) return "";
  if (Is(*err, kCancelled)) return "cancelled";
  if (As<InsufficientSpace>(*err)) return "no-space";
  const std::string& text = err->Message();
  if (text.find("internal error while processing file") != std::string::npos) return "internal";
  int errnum = ErrnoOf(*err);
  if (errnum == EACCES || errnum == EPERM) return "permission";
  if (errnum == ETXTBSY || errnum == EBUSY) return "locked";
  if (errnum == ENOSPC || errnum == EDQUOT) return "no-space";
  if (isNetworkError(*err)) return "network";
  if (As<CorruptData>(*err) || text.find("failed its hash check") != std::string::npos ||
      text.find("bytes, expected") != std::string::npos) {
    return "corrupted";
  }
  return "unknown";
}

std::string HintKey(std::string_view reason) {
  std::string hint = Hint(reason);
  if (hint == "close-game") return "hint.closeGame";
  if (hint == "check-connection") return "hint.checkConnection";
  if (hint == "try-again") return "hint.tryAgain";
  if (hint == "run-as-admin") return "hint.runAsAdmin";
  return "";
}

bool isPermanent(const Error& err) {
  Reason reason = Classify(err);
  if (reason == "permission" || reason == "no-space" || reason == "locked") return true;
  if (As<PathConflict>(err) || As<platform::LinkOutside>(err) || As<platform::NotAFolder>(err)) return true;
  if (const CorruptData* c = As<CorruptData>(err); c && c->oversize) return true;
  int errnum = ErrnoOf(err);
  return errnum == ENOTDIR || errnum == EISDIR || errnum == ENAMETOOLONG || errnum == ELOOP;
}

std::string Hint(std::string_view reason) {
  if (reason == "locked") return "close-game";
  if (reason == "network") return "check-connection";
  if (reason == "corrupted") return "try-again";
  if (reason == "permission") return "run-as-admin";
  return "";
}

}  // namespace vxo::updater
