// How the value of each kind of setting is read. The accessors of Config and the check
// of the command line read through the same rules, so that a value the check accepts is
// the value an accessor uses, and one it refuses is one an accessor replaces.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vxo::config {

// The largest duration in milliseconds, either way (about 24.8 days): a 32-bit count of
// milliseconds, what system timers and waits take, and far from the limits of the
// nanosecond deadlines built from it (now + timeout + a margin).
inline constexpr int64_t kMaxDurationMs = INT32_MAX;
// The largest "ForceFullCheckTime", either way: a million hours (about 114 years) is
// 3.6e18 ns, so the interval and the system clock's time since 1970 (1.8e18 ns now)
// still add up inside 64-bit nanoseconds.
inline constexpr int64_t kMaxFullCheckHours = 1'000'000;
// The most workers "HashParallelism" and "DownloadParallelism" give; each is a thread,
// the network client keeps 4 connections per download worker (a 32-bit count) and the
// free-space check reserves the largest file once per download worker (64-bit bytes).
inline constexpr int kMaxParallelism = 1024;

enum class ValueKind {
  Text,          // anything
  Bool,          // true or false
  Whole,         // a whole number within [min, max]
  Milliseconds,  // a whole number of milliseconds within [min, max]
  Hours,         // a whole number of hours within [min, max]
  ByteRate,      // bytes per second (ParseByteRate)
  Choice,        // one of `choices`, exactly
  List,          // items separated by ";"
  URL,           // an http:// or https:// address
  Endpoint,      // the same, given plainly or as its base64 encoding
  URLList,       // addresses separated by ","
};

struct ValueRule {
  ValueKind kind = ValueKind::Text;
  int64_t min = 0;
  int64_t max = 0;
  std::span<const std::string_view> choices = {};
};

constexpr ValueRule WholeIn(int64_t min, int64_t max) { return {ValueKind::Whole, min, max, {}}; }
inline constexpr ValueRule kTextValue{};
inline constexpr ValueRule kBoolValue{ValueKind::Bool};
inline constexpr ValueRule kAnyWhole = WholeIn(INT64_MIN, INT64_MAX);
inline constexpr ValueRule kWorkers = WholeIn(1, kMaxParallelism);
inline constexpr ValueRule kMilliseconds{ValueKind::Milliseconds, -kMaxDurationMs, kMaxDurationMs};
inline constexpr ValueRule kFullCheckHours{ValueKind::Hours, -kMaxFullCheckHours, kMaxFullCheckHours};

// A decimal 64-bit integer with an optional sign, surrounding white space allowed.
std::optional<int64_t> ParseInt(std::string_view text);
// `text` as a number of a Whole, Milliseconds or Hours rule, within its range.
std::optional<int64_t> ParseNumber(const ValueRule& rule, std::string_view text);
// "true" or "false" in any letter case, surrounding white space allowed.
std::optional<bool> ParseBool(std::string_view text);
// The items of `value` between `sep`, each trimmed, empty ones dropped, in order.
std::vector<std::string> SplitTrimmed(std::string_view value, char sep);
// The plain text of an endpoint given plainly or as base64 of an http(s) URL.
std::string DecodeEndpoint(std::string_view text);

// A rate in bytes per second: a number (a fraction too) with an optional unit, any case,
// of 1024s (K, KB, KiB, M, MB, MiB, G, GB, GiB, B) and an optional "/s": "2M", "500 KB/s",
// "1.5MiB". A whole number of bytes is taken exactly, a fraction rounded down; nullopt
// for anything else and for rates of 2^63 bytes per second and more.
std::optional<int64_t> ParseByteRate(std::string_view text);

// Why `value` does not fit `rule`, as the end of a sentence that starts with the value
// ("is not a whole number from 1 to 1024"); nullopt when it fits. An empty value always
// fits: it means that the setting is not given.
std::optional<std::string> Malformed(const ValueRule& rule, std::string_view value);

}  // namespace vxo::config
