// Internal to the update engine: the player's figures on the status line of the check
// and download phases, in the run's language: "1.20 GB of 3.40 GB · 12.5 MB/s · 3 min
// left". Sizes and rates count in powers of 1024 (as the free-space message does) at a
// steady width (hashutil::FormatSize); the time left is rounded the way people say it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hashutil/hashutil.h"
#include "i18n/i18n.h"

namespace vxo::updater {

// Between the parts of a status line.
inline constexpr std::string_view kStatusSeparator = " · ";

// A status line of the check or download phase: `text` for the player, `counts` without
// the figures (Reporter::PhaseStatus).
struct StatusLine {
  std::string text, counts;
};
// text: "<counts> · <figures> · <extra>"; counts: "<counts> <extra>" (either part left
// out when empty).
StatusLine ComposeStatus(const std::string& counts, const std::string& figures, const std::string& extra);

class PlayerUnits {
 public:
  // Without texts there are no figures: Amounts gives "".
  PlayerUnits(const i18n::Bundle* texts, std::string_view lang);

  std::string Size(double bytes) const;
  std::string Rate(double bytesPerSecond) const;
  // Whole seconds under 10 s, then steps of 5 s under a minute, whole minutes under an
  // hour, then hours and minutes (to the nearest minute).
  std::string TimeLeft(double seconds) const;
  // "1.20 GB of 3.40 GB", then the rate and the time left when they are known.
  std::string Amounts(int64_t done, int64_t total, std::optional<double> rate,
                      std::optional<double> secondsLeft) const;

 private:
  const i18n::Bundle* texts_;
  std::string lang_;
  hashutil::SizeUnits units_;
};

}  // namespace vxo::updater
