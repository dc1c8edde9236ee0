// Waits between attempts at a busy server. A 503 or 429 answer's Retry-After (seconds or
// an HTTP date) is followed for at most a minute; and every wait gets a random spread, so
// that the many launchers started within minutes of a release do not come back in step.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vxo::netclient {

// The longest wait that a server's Retry-After is followed for.
inline constexpr std::chrono::seconds kRetryAfterCap{60};
// A Retry-After asking for more than this is taken for a server's mistake, not a request.
inline constexpr std::chrono::hours kRetryAfterAbsurd{24};

// The wait that the Retry-After `value` of an answer asks for, at most kRetryAfterCap:
// whole seconds, or an HTTP date measured against the answer's own Date (`dateNs`, when it
// has a readable one, so that the machine's clock does not matter) or else `nowNs`
// (nanoseconds since the Unix epoch). nullopt when it cannot be read, lies in the past or
// asks for more than kRetryAfterAbsurd.
std::optional<std::chrono::milliseconds> RetryAfterWait(std::string_view value, std::optional<int64_t> dateNs,
                                                        int64_t nowNs);

// A uniform random number in [0, 1); called from several tasks at once.
using Uniform = std::function<double()>;
// From one generator seeded with `seed` (tests), under a lock.
Uniform SeededUniform(uint64_t seed);
// From one generator seeded by the system.
Uniform SystemUniform();

// Spreads waits with a random source.
class Spread {
 public:
  explicit Spread(Uniform uniform) : uniform_(std::move(uniform)) {}

  // `pause` × a uniform factor from 0.8 to 1.2: the mean stays `pause`.
  std::chrono::milliseconds Around(std::chrono::milliseconds pause) const;
  // `asked` × a uniform factor from 1 to 1.2: never shorter than asked.
  std::chrono::milliseconds Above(std::chrono::milliseconds asked) const;
  // The wait before the next attempt, whose own pause is `pause`: that pause spread
  // around, or what a busy server `asked` for spread above, whichever is longer.
  std::chrono::milliseconds After(std::optional<std::chrono::milliseconds> asked,
                                  std::chrono::milliseconds pause) const;

 private:
  Uniform uniform_;
};

}  // namespace vxo::netclient
