/*
 * Turns the text of a setting into a value, or says why it can't. Each number, rate and Bool
 * parser returns nullopt for text it doesn't take and leaves the choice of a default to its
 * caller. Malformed picks the parser by the rule's kind and turns a refusal into the end of a
 * sentence, so the check can't drift from the parsing. Nothing here keeps state between calls.
 */
#include "config/values.h"

#include <algorithm>
#include <charconv>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/fmt.h"

namespace vxo::config {
namespace {

// An absolute http:// or https:// address with a host, without white space.
bool isWebAddress(std::string_view url) {
  std::string lower = ascii::ToLower(url.substr(0, 8));
  std::string_view rest;
  if (lower.starts_with("https://")) {
    rest = url.substr(8);
  } else if (lower.starts_with("http://")) {
    rest = url.substr(7);
  } else {
    return false;
  }
  if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') return false;
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 text
  // would count as white space.
  return std::ranges::none_of(url, [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; });
}

constexpr std::string_view kNotAnAddress = "is not an http:// or https:// address";

}  // namespace

std::optional<int64_t> ParseInt(std::string_view text) {
  text = ascii::Trim(text);
  bool neg = false;
  // The sign is taken off by hand because from_chars accepts no "+", and no "-" for an unsigned
  // type. That also refuses a second sign, as in "+-3".
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    neg = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  uint64_t mag = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), mag);
  // from_chars stops at the first character that is no digit: "72h" reads 72 and leaves ptr at the
  // "h", so the end must be checked too.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  if (neg) {
    // The negative side reaches one further, to 2^63. Subtracting in unsigned arithmetic yields
    // INT64_MIN there without a signed overflow.
    if (mag > uint64_t(INT64_MAX) + 1) return std::nullopt;
    return static_cast<int64_t>(0 - mag);
  }
  if (mag > uint64_t(INT64_MAX)) return std::nullopt;
  return static_cast<int64_t>(mag);
}

std::optional<int64_t> ParseNumber(const ValueRule& rule, std::string_view text) {
  auto v = ParseInt(text);
  // Both limits are inclusive. A rule that leaves min and max at their defaults would take only 0.
  if (!v || *v < rule.min || *v > rule.max) return std::nullopt;
  return v;
}

std::optional<bool> ParseBool(std::string_view text) {
  std::string_view t = ascii::Trim(text);
  if (ascii::EqualFold(t, "true")) return true;
  if (ascii::EqualFold(t, "false")) return false;
  return std::nullopt;
}

std::vector<std::string> SplitTrimmed(std::string_view value, char sep) {
  std::vector<std::string> out;
  while (true) {
    size_t cut = value.find(sep);
    std::string_view item = ascii::Trim(value.substr(0, cut));
    if (!item.empty()) out.emplace_back(item);
    // Must come before remove_prefix: npos + 1 wraps to 0, which would remove nothing and repeat
    // the last item forever.
    if (cut == std::string_view::npos) return out;
    value.remove_prefix(cut + 1);
  }
}

std::string DecodeEndpoint(std::string_view text) {
  // Ordinary text can happen to be valid base64, so the decoded form counts only when it starts
  // with a lower-case http scheme; otherwise the text is returned unchanged.
  if (auto decoded = base64::Decode(text)) {
    if (decoded->starts_with("http://") || decoded->starts_with("https://")) return *decoded;
  }
  return std::string(text);
}

std::optional<int64_t> ParseByteRate(std::string_view text) {
  std::string t = ascii::ToLower(text);
  // Spaces go wherever they stand: "500 KB/s" becomes "500kb/s", then "500kb", and gives 500 *
  // 1024 = 512000.
  std::erase(t, ' ');
  if (t.ends_with("/s")) t.resize(t.size() - 2);
  // Longer suffixes come before those they end with: with "b" first, "2mib" would be cut to "2mi"
  // and refused.
  static constexpr std::pair<std::string_view, int64_t> kUnits[] = {
      {"kib", 1 << 10}, {"mib", 1 << 20}, {"gib", int64_t{1} << 30}, {"kb", 1 << 10}, {"mb", 1 << 20},
      {"gb", int64_t{1} << 30}, {"k", 1 << 10},   {"m", 1 << 20},   {"g", int64_t{1} << 30}, {"b", 1}};
  int64_t unit = 1;
  for (const auto& [suffix, factor] : kUnits) {
    // A unit needs something before it; a bare "k" keeps its letter and fails the digit check
    // below.
    if (t.size() > suffix.size() && t.ends_with(suffix)) {
      unit = factor;
      t.resize(t.size() - suffix.size());
      break;
    }
  }
  if (t.empty() || t.find_first_not_of("0123456789.") != std::string::npos || std::ranges::count(t, '.') > 1 ||
      t == ".") {
    return std::nullopt;
  }
  const char* end = t.data() + t.size();
  // Whole numbers avoid double, which is exact only up to 2^53. Dividing the limit by the unit
  // keeps the product from overflowing.
  if (t.find('.') == std::string::npos) {
    uint64_t whole = 0;
    auto [ptr, ec] = std::from_chars(t.data(), end, whole);
    if (ec != std::errc() || ptr != end || whole > uint64_t(INT64_MAX / unit)) return std::nullopt;
    return static_cast<int64_t>(whole) * unit;
  }
  double fraction = 0;
  auto [ptr, ec] = std::from_chars(t.data(), end, fraction, std::chars_format::fixed);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  const double value = fraction * static_cast<double>(unit);
  // Converting a double of 2^63 or more to int64_t is undefined, so it is refused first. Below
  // that the cast drops the fraction: "0.3k" is 307.2 and gives 307.
  if (!(value < 9223372036854775808.0)) return std::nullopt;  // 2^63
  return static_cast<int64_t>(value);
}

std::optional<std::string> Malformed(const ValueRule& rule, std::string_view value) {
  // Comes before the kinds, so even a Choice or URL accepts an empty value. A value of spaces
  // isn't empty and is refused as a number.
  if (value.empty()) return std::nullopt;
  switch (rule.kind) {
    case ValueKind::Text:
    case ValueKind::List:
      return std::nullopt;
    case ValueKind::Bool:
      if (ParseBool(value)) return std::nullopt;
      return "is neither true nor false";
    case ValueKind::Whole:
      if (ParseNumber(rule, value)) return std::nullopt;
      if (rule.min == INT64_MIN && rule.max == INT64_MAX) return "is not a whole number";
      return Sprintf("is not a whole number from %d to %d", rule.min, rule.max);
    case ValueKind::Milliseconds:
      if (ParseNumber(rule, value)) return std::nullopt;
      return Sprintf("is not a whole number of milliseconds from %d to %d", rule.min, rule.max);
    case ValueKind::Hours:
      if (ParseNumber(rule, value)) return std::nullopt;
      return Sprintf("is not a whole number of hours from %d to %d", rule.min, rule.max);
    case ValueKind::ByteRate:
      if (ParseByteRate(value)) return std::nullopt;
      return "is not a rate in bytes per second such as 500K, 2M or 1.5GiB";
    case ValueKind::Choice: {
      // Compared without trimming or folding case, so "JSON" doesn't match "json".
      if (std::ranges::find(rule.choices, value) != rule.choices.end()) return std::nullopt;
      std::string choices;
      for (std::string_view c : rule.choices) choices += (choices.empty() ? "" : ", ") + std::string(c);
      return "is not one of: " + choices;
    }
    case ValueKind::URL:
      if (isWebAddress(value)) return std::nullopt;
      return std::string(kNotAnAddress);
    case ValueKind::Endpoint:
      if (isWebAddress(DecodeEndpoint(value))) return std::nullopt;
      return std::string(kNotAnAddress) + ", plainly or in base64";
    case ValueKind::URLList:
      // Reports the first bad item only. Empty items are gone by then, so a trailing comma does no
      // harm.
      for (const std::string& item : SplitTrimmed(value, ',')) {
        if (!isWebAddress(item)) return Sprintf("holds %q, which %s", item, kNotAnAddress);
      }
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace vxo::config
