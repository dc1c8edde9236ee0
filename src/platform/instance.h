// One windowed launcher per client folder: a lock named after the folder. On Linux the
// lock is a lock file held with flock in the user's runtime folder; on Windows a named
// mutex of that name in the session's namespace. The system releases it when the
// process ends, however it ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/files.h"

namespace vxo::platform {

// The claimed lock, held until Release (or destruction).
class Instance {
 public:
  explicit Instance(NativeHandle fd) : fd_(fd) {}
  Instance(Instance&& other) noexcept : fd_(other.fd_) { other.fd_ = kNoHandle; }
  Instance& operator=(Instance&&) = delete;
  ~Instance() { Release(); }
  // Gives the lock up; safe to call twice.
  void Release();

 private:
  NativeHandle fd_;
};

struct Claim {
  std::optional<Instance> instance;  // set when this process now holds the lock
  bool proceed = true;               // false only when another process holds it
  std::optional<Error> error;        // the lock could not be made (proceed stays true)
};

// Claims the lock of the client folder `launchPath`.
Claim ClaimSingleInstance(std::string_view launchPath);

// "Local\VXOstrelLauncher-" and 16 lower-case hex digits: the first 8 bytes of the
// SHA-256 of the path with trailing slashes and backslashes removed, lower-cased.
std::string mutexNameFor(std::string_view path);

// Linux: the lock file for a lock name: "<runtime folder>/VXOstrelLauncher-<hex>.lock".
[[nodiscard]] Result<std::string> lockFileFor(std::string_view mutexName);

// Unicode lower case of UTF-8 text (simple case mapping).
std::string ToLowerUnicode(std::string_view text);

}  // namespace vxo::platform
