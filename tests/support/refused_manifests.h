// Correctly signed manifests that a launcher which remembers what it took must refuse,
// for the tests of every mode: an older one than the last taken (a replay), one issued
// more than a day after this machine's clock, and one more than a day after the clock
// of the server's Date.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "manifest/manifest.h"

namespace vxo::testing {

struct RefusedManifest {
  std::string name;
  std::string issued;      // --issued of the manifest ("": now)
  std::string serverDate;  // the Date it goes out with ("": the server's own clock)
  std::string error;       // a part of the refusal's message
};

inline std::vector<RefusedManifest> RefusedManifests() {
  const int64_t now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const std::string inTwoDays = manifest::FormatIssued(now + 2 * 24 * 3600);
  return {
      {"older", "2001-01-01T00:00:00Z", "",
       "the manifest was issued at 2001-01-01T00:00:00Z, before the one issued at "},
      {"ahead of this machine", inTwoDays, "",
       "the manifest was issued at " + inTwoDays + ", more than a day after this machine's clock ("},
      {"ahead of the server", "", "Mon, 01 Jan 2001 00:00:00 GMT",
       "more than a day after the server's clock (2001-01-01T00:00:00Z); refusing a manifest from the future"},
  };
}

}  // namespace vxo::testing
