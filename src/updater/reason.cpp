/*
 * Turns an error into one Reason by testing it in a fixed order, the first match winning, and
 * derives texts, hints and the retry verdict from that. Classify does the sorting; the other
 * functions either map its result through a switch or, given the error itself, call it and then
 * look at the error again for details that the Reason no longer holds.
 */
#include "updater/reason.h"

#include <ostream>

#include "netclient/netclient.h"
#include "platform/tree.h"

namespace vxo::updater {

const Error kNoSource("no download source");

// The path travels as a payload beside the text, so isPermanent recognises the conflict by type,
// not by its wording.
Error pathConflictError(const std::string& path) {
  return Error::WithPayload("a directory exists where the file " + path + " should be", PathConflict{path});
}

bool isNetworkError(const Error& err) {
  return As<netclient::NetworkError>(err) || Is(err, kDeadlineExceeded) || Is(err, netclient::kStalled) ||
         netclient::StatusCodeOf(err) != 0;
}

std::string_view Text(Reason reason) {
  switch (reason) {
    case Reason::None: return "";
    case Reason::Cancelled: return "cancelled";
    case Reason::NoSpace: return "no-space";
    case Reason::Internal: return "internal";
    case Reason::Permission: return "permission";
    case Reason::Locked: return "locked";
    case Reason::Network: return "network";
    case Reason::Corrupted: return "corrupted";
    case Reason::Unknown: return "unknown";
  }
  // Reached only by a value outside the enumerators, since the switch has no default.
  return "unknown";
}

// The quotes keep Reason::None visible, as "".
std::ostream& operator<<(std::ostream& os, Reason reason) { return os << '"' << Text(reason) << '"'; }

Reason Classify(const std::optional<Error>& err) {
  if (!err) return Reason::None;
  if (Is(*err, kCancelled)) return Reason::Cancelled;
  if (As<InsufficientSpace>(*err)) return Reason::NoSpace;
  const std::string& text = err->Message();
  // Tested before the file system kind, so an error with this text stays Internal whatever it
  // wraps.
  if (text.find("internal error while processing file") != std::string::npos) return Reason::Internal;
  // An error with no file system kind becomes Other and falls through to the checks below, as do
  // kinds without a case here.
  switch (FsErrorOf(*err).value_or(FsError::Other)) {
    // A read-only file system is a write-protected medium: no retry makes it writable.
    case FsError::Denied:
    case FsError::ReadOnly: return Reason::Permission;
    case FsError::Locked: return Reason::Locked;
    case FsError::NoSpace: return Reason::NoSpace;
    default: break;
  }
  if (isNetworkError(*err)) return Reason::Network;
  if (As<CorruptData>(*err)) return Reason::Corrupted;
  // Size checks below the update engine (a manifest's signature of the wrong length) carry
  // no payload of this module: their text names them.
  if (text.find("failed its hash check") != std::string::npos || text.find("bytes, expected") != std::string::npos) {
    // For example "signature is 63 bytes, expected 64" matches the second text.
    return Reason::Corrupted;
  }
  return Reason::Unknown;
}

std::string_view Hint(Reason reason) {
  switch (reason) {
    case Reason::Locked: return "close-game";
    case Reason::Network: return "check-connection";
    case Reason::Corrupted: return "try-again";
    case Reason::Permission: return "run-as-admin";
    // NoSpace ends here too, although HintKey has a key for it.
    default: return "";
  }
}

std::string_view HintKey(Reason reason) {
  switch (reason) {
    case Reason::Locked: return "hint.closeGame";
    case Reason::Network: return "hint.checkConnection";
    case Reason::Corrupted: return "hint.tryAgain";
    case Reason::Permission: return "hint.runAsAdmin";
    // A full disk asks for room before another try, whichever phase found it.
    case Reason::NoSpace: return "hint.freeSpace";
    default: return "";
  }
}

std::string_view HintKey(const Error& err) {
  Reason reason = Classify(err);
  // Denied and ReadOnly both become Permission, so only the error can tell them apart.
  if (reason == Reason::Permission && IsFsError(err, FsError::ReadOnly)) return "hint.readOnlyDisk";
  return HintKey(reason);
}

bool isPermanent(const Error& err) {
  Reason reason = Classify(err);
  if (reason == Reason::Permission || reason == Reason::NoSpace || reason == Reason::Locked) return true;
  if (As<PathConflict>(err) || As<platform::LinkOutside>(err) || As<platform::NotAFolder>(err)) return true;
  // All CorruptData kinds share one reason; only Oversize is permanent, the others may be retried.
  if (const CorruptData* c = As<CorruptData>(err); c && c->kind == CorruptData::Kind::Oversize) return true;
  // Classify has no case for these kinds, so they are compared directly; an empty optional equals
  // none of them.
  auto kind = FsErrorOf(err);
  return kind == FsError::NotFolder || kind == FsError::IsFolder || kind == FsError::NameTooLong ||
         kind == FsError::Loop;
}

}  // namespace vxo::updater
