// What the launcher verifies on its own at start: a full check when the client folder is
// new or moved, when the last full check is too old or when files are missing; else an
// incremental update when updates start automatically; else nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "base/error.h"
#include "logging/logger.h"

namespace vxo::app {

using SystemClock = std::chrono::system_clock;

// The registry values the decision reads and writes.
class CheckStore {
 public:
  virtual ~CheckStore() = default;
  virtual std::string ClientFolder() const = 0;
  // The zero time when no full check is recorded.
  virtual SystemClock::time_point LastFullCheck() const = 0;
  virtual void SetClientFolder(std::string_view folder) const = 0;
};

struct CheckDecision {
  bool run = false;          // start an update now
  bool full = false;         // verify every file rather than update incrementally
  bool allowCancel = false;  // the player may cancel it
  std::string reason;        // for the log
  bool operator==(const CheckDecision&) const = default;
};

struct CheckInputs {
  std::string launchPath;          // the client folder of this run
  std::chrono::hours interval{0};  // a full check at least this often; 0: never forced
  int64_t minimumFiles = 0;        // fewer files than this force a full check; 0: not counted
  bool autoStart = false;          // check for updates at every start
  SystemClock::time_point now = SystemClock::now();
  // Counts the files below a folder (CountFiles unless a test replaces it).
  std::function<Result<int64_t>(const std::string&)> countFiles = {};
};

// The first of the rules that applies; records the client folder when it is new or moved.
CheckDecision DecideVersionCheck(const CheckStore& store, const logging::Logger& log, const CheckInputs& in);

// Every entry below `root` that is not a folder. An error on `root` itself is returned;
// entries below it that cannot be read are skipped.
[[nodiscard]] Result<int64_t> CountFiles(const std::string& root);

// Whether two paths name the same folder: absolute and cleaned, compared exactly or
// ignoring letter case.
bool SamePath(const std::string& a, const std::string& b);

}  // namespace vxo::app
