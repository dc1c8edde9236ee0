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

}  // namespace vxo::updater
