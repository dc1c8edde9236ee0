// Why an update step failed, sorted into a few reasons, and the hint the interface
// shows for each.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vxo::updater {

// Why a run failed. Its text (Text) is what logs, results and scripts read.
enum class Reason {
  None,        // ""
  Cancelled,   // "cancelled"
  NoSpace,     // "no-space"
  Internal,    // "internal"
  Permission,  // "permission"
  Locked,      // "locked"
  Network,     // "network"
  Corrupted,   // "corrupted"
  Unknown,     // "unknown"
};
std::string_view Text(Reason reason);
// For test failure messages.
std::ostream& operator<<(std::ostream& os, Reason reason);

Reason Classify(const std::optional<Error>& err);
// "run-as-admin", "close-game", "check-connection", "try-again" or "".
std::string_view Hint(Reason reason);
// The message key of a reason's hint ("hint.checkConnection", "hint.freeSpace" for a
// full disk), or "" when it has none.
std::string_view HintKey(Reason reason);
// The message key of the hint for this failure: its reason's, except that a read-only
// file system has its own ("hint.readOnlyDisk"): no change of rights makes it writable.
std::string_view HintKey(const Error& err);
bool isNetworkError(const Error& err);

// "no download source".
extern const Error kNoSource;

// The free-space failure; its text is the localised "result.noSpace" message, which
// names `required` (so that another language can say it again).
struct InsufficientSpace {
  int64_t required = 0;  // bytes of the files to download
};

// "a directory exists where the file <path> should be".
struct PathConflict {
  std::string path;
};
Error pathConflictError(const std::string& path);

// Data that arrived but cannot be right. Classified "corrupted".
struct CorruptData {
  enum class Kind {
    Undecodable,   // a compressed stream that does not decode
    Oversize,      // more bytes than published: the same source sends them again
    SizeMismatch,  // the whole stream, but not the published size
    HashMismatch,  // the published size, but not the published digest
  };
  Kind kind = Kind::Undecodable;
};

// Failures that another attempt cannot mend: access denied, a full disk, a file held
// by another program, and the client folder's own shape (a folder or file in the way,
// a link leading out, a name too long), and a source larger than published.
bool isPermanent(const Error& err);

}  // namespace vxo::updater
