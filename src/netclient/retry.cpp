/*
 * Turns a Retry-After value into a bounded wait and spreads waits at random. RetryAfterWait yields
 * no value for input it rejects, which Spread::After accepts as nothing asked. Spread draws its
 * factors from a Uniform, whose generator is shared and locked.
 */
#include "netclient/retry.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <random>

#include "base/ascii.h"
#include "netclient/httpdate.h"

namespace vxo::netclient {

std::optional<std::chrono::milliseconds> RetryAfterWait(std::string_view value, std::optional<int64_t> dateNs,
                                                        int64_t nowNs) {
  using std::chrono::milliseconds;
  value = ascii::Trim(value);
  // An empty value would pass the all-digits test below, and std::stoll would then throw.
  if (value.empty()) return std::nullopt;
  std::chrono::nanoseconds asked{0};
  if (std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; })) {
    // More digits than a day's seconds have is absurd whatever they say (and would not fit).
    if (value.size() > 6) return std::nullopt;
    asked = std::chrono::seconds(std::stoll(std::string(value)));
  } else {
    auto at = ParseHTTPDate(value);
    if (!at) return std::nullopt;
    asked = std::chrono::nanoseconds(*at - dateNs.value_or(nowNs));
  }
  // Checked before the cap, so 86400 seconds becomes 60 while 86401 is refused. Rounding up below
  // keeps a fraction of a millisecond from shortening the wait.
  if (asked < asked.zero() || asked > kRetryAfterAbsurd) return std::nullopt;
  return std::min(std::chrono::ceil<milliseconds>(asked), milliseconds(kRetryAfterCap));
}

Uniform SeededUniform(uint64_t seed) {
  struct Source {
    std::mutex mu;
    std::mt19937_64 rng;
  };
  // std::function needs a copyable target and a mutex is not one; through the shared pointer,
  // copies of the Uniform draw from one sequence.
  auto source = std::make_shared<Source>();
  source->rng.seed(seed);
  return [source] {
    std::lock_guard lock(source->mu);
    return std::uniform_real_distribution<double>(0.0, 1.0)(source->rng);
  };
}

Uniform SystemUniform() {
  // The clock's reading differs between launchers too; the system's source only adds to it
  // (its constructor and draws may throw where it is missing).
  uint64_t seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  try {
    std::random_device device;
    // If either draw throws, the assignment never happens and the clock's seed stands.
    seed ^= (static_cast<uint64_t>(device()) << 32) ^ device();
  } catch (const std::exception&) {
  }
  return SeededUniform(seed);
}

namespace {

std::chrono::milliseconds scaled(std::chrono::milliseconds d, double factor) {
  return std::chrono::milliseconds(std::llround(static_cast<double>(d.count()) * factor));
}

}  // namespace

std::chrono::milliseconds Spread::Around(std::chrono::milliseconds pause) const {
  return scaled(pause, 0.8 + 0.4 * uniform_());
}

// The maximum holds the lower bound whatever the random source returns. A draw of 0.5 turns 30 s
// into 33 s.
std::chrono::milliseconds Spread::Above(std::chrono::milliseconds asked) const {
  return std::max(asked, scaled(asked, 1.0 + 0.2 * uniform_()));
}

// The result may exceed kRetryAfterCap: 60 s asked can spread to nearly 72 s.
std::chrono::milliseconds Spread::After(std::optional<std::chrono::milliseconds> asked,
                                        std::chrono::milliseconds pause) const {
  std::chrono::milliseconds wait = Around(pause);
  if (asked) wait = std::max(wait, Above(*asked));
  return wait;
}

}  // namespace vxo::netclient
