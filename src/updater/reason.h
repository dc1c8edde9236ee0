// Why an update step failed, sorted into a few reasons, and the hint the interface
// shows for each.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vxo::updater {

// "", "cancelled", "no-space", "internal", "permission", "locked", "network",
// "corrupted" or "unknown".
using Reason = std::string;

Reason Classify(const std::optional<Error>& err);
// "run-as-admin", "close-game", "check-connection", "try-again" or "".
std::string Hint(std::string_view reason);
// The message key of a reason's hint ("hint.checkConnection"), or "" when it has none.
std::string HintKey(std::string_view reason);
bool isNetworkError(const Error& err);

// "no download source".
extern const Error kNoSource;

// The free-space failure; its text is the localised "result.noSpace" message.
struct InsufficientSpace {};

// "a directory exists where the file <path> should be".
struct PathConflict {
  std::string path;
};
Error pathConflictError(const std::string& path);

// Data that arrived but cannot be right: a stream longer than published, an xz stream
// that does not decode. Classified "corrupted".
struct CorruptData {
  bool oversize = false;  // more bytes than published: the same source sends them again
};

// Failures that another attempt cannot mend: access denied, a full disk, a file held
// by another program, and the client folder's own shape (a folder or file in the way,
// a link leading out, a name too long), and a source larger than published.
bool isPermanent(const Error& err);

}  // namespace vxo::updater
