// The fingerprint's text rules, its joining, and the once-per-process collection.
#include "game/fingerprint.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/fmt.h"
#include "base/hex.h"
#include "base/utf8.h"
#include "game/fingerprint_rules.h"
#include "game/fingerprint_sources.h"

namespace vxo::game {
namespace {

// Written by missing() and taken off again by Nulls(), so both must use this constant.
constexpr std::string_view kNullPrefix = "null: ";

}  // namespace

// The order and the "/" are part of the fingerprint: changing either changes it on every machine.
// An absent part reads "null", as in "ann/PC1/null/-1/null".
std::string Details::String() const {
  return User.Value + "/" + Computer.Value + "/" + MAC.Value + "/" + Volume.Value + "/" + Board.Value;
}

// Gives the reason for each absent part: the source "null: USER is not set" under "user" becomes
// "user (USER is not set)".
std::vector<std::string> Details::Nulls() const {
  const std::pair<const char*, const Component*> named[] = {
      {"user", &User}, {"computer", &Computer}, {"mac", &MAC}, {"volume", &Volume}, {"board", &Board}};
  std::vector<std::string> out;
  for (const auto& [name, c] : named) {
    if (!c->Null()) continue;
    std::string_view reason = c->Source;
    if (reason.starts_with(kNullPrefix)) reason.remove_prefix(kNullPrefix.size());
    out.push_back(Sprintf("%s (%s)", name, reason));
  }
  return out;
}

Details OnceDetails::Get() {
  // Concurrent first callers wait for one collection. If it throws, the once flag stays unset and
  // the next call collects again.
  std::call_once(once_, [this] { details_ = collect_(); });
  return details_;
}

Details Collect() {
  // Built on the first call; later calls return the same details even if the hostname or network
  // has changed since.
  static OnceDetails once([] { return collectDetails(); });
  return once.Get();
}

std::string Fingerprint() { return Collect().String(); }

Component found(std::string value, std::string source) { return Component{std::move(value), std::move(source)}; }

// The value is the word "null", not an empty string; the reason goes into the source.
Component missing(std::string_view reason) { return Component{"null", std::string(kNullPrefix) + std::string(reason)}; }

// The first non-empty variable in the given order wins; one set to an empty text counts as unset.
Component variableDetail(const Getenv& env, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (auto v = env(name); v && !v->empty()) return found(*v, Sprintf("%s environment variable", name));
  }
  std::vector<std::string> list(names.begin(), names.end());
  if (list.size() == 1) return missing(list[0] + " is not set");
  if (list.size() == 2) return missing("neither " + list[0] + " nor " + list[1] + " is set");
  std::string all;
  for (const auto& n : list) all += (all.empty() ? "" : ", ") + n;
  return missing("none of " + all + " is set");
}

Component computerDetail(const Getenv& env, const char* name, const std::function<Result<std::string>()>& hostname) {
  if (auto v = env(name); v && !v->empty()) return found(*v, Sprintf("%s environment variable", name));
  // Asked only when the variable gives nothing. An error and an empty hostname end in the same
  // reason.
  if (auto host = hostname(); host && !host->empty()) return found(*host, "hostname");
  return missing(Sprintf("neither %s nor the hostname is available", name));
}

// Goes from the hostname to its address, then to the interface that owns the address; each step
// that fails gives its own reason.
Component macAddressDetail(const Network& net) {
  auto host = net.hostname();
  if (!host) return missing(Sprintf("hostname unavailable: %v", host.error()));
  auto addrs = net.resolve(*host);
  if (!addrs) return missing(Sprintf("the hostname did not resolve: %v", addrs.error()));
  if (addrs->empty()) return missing("the hostname resolved to no address");
  // Only the first resolved address counts; the others are not tried.
  const IPAddress& ip = addrs->front();
  auto ifaces = net.interfaces();
  if (!ifaces) return missing(Sprintf("network interfaces unavailable: %v", ifaces.error()));
  for (const auto& iface : *ifaces) {
    if (std::ranges::find(iface.addresses, ip.bytes) == iface.addresses.end()) continue;
    // The search ends at the owning interface even without a usable hardware address.
    if (iface.hardware.empty() || isUniform(iface.hardware, 0))
      return missing(Sprintf("interface %q owning %s has no hardware address", iface.name, ip.text));
    return found(formatMAC(iface.hardware), Sprintf("interface %q owning %s", iface.name, ip.text));
  }
  return missing(Sprintf("no interface owns the hostname's address %s", ip.text));
}

// The bytes 10, 27 and 255 give "0A-1B-FF"; no bytes give an empty text.
std::string formatMAC(std::span<const uint8_t> hardware) {
  std::string out;
  for (uint8_t b : hardware) {
    if (!out.empty()) out += '-';
    out += Sprintf("%02X", b);
  }
  return out;
}

// "D:\Temp" gives "D:\"; a bare "D:" or a path without a drive falls back to "C:\".
std::string volumeRootOf(std::string_view tempDir) {
  if (tempDir.size() >= 3 && tempDir[1] == ':' && (tempDir[2] == '\\' || tempDir[2] == '/'))
    return std::string(tempDir.substr(0, 2)) + "\\";
  return "C:\\";
}

// Printed as a signed number: 0xFFFFFFFF becomes "-1".
std::string formatSerial(uint32_t serial) { return std::to_string(static_cast<int32_t>(serial)); }

// Packs the first eight hex digits, skipping dashes: "1234-abcd" gives 0x1234ABCD. Anything after
// the eighth digit is not examined.
std::optional<uint32_t> serialFromUUID(std::string_view uuid) {
  uint32_t serial = 0;
  int digits = 0;
  for (char c : uuid) {
    if (digits == 8) break;
    if (c == '-') continue;
    int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    serial = serial << 4 | static_cast<uint32_t>(d);
    ++digits;
  }
  if (digits < 8) return std::nullopt;
  return serial;
}

std::string commandOutputText(std::string_view raw) {
  bool utf16 = raw.starts_with("\xFF\xFE");
  if (!utf16 && raw.size() >= 2 && raw.size() % 2 == 0) {
    utf16 = true;
    for (size_t i = 1; i < raw.size() && utf16; i += 2) utf16 = raw[i] == '\0' && raw[i - 1] != '\0';
  }
  if (!utf16) return std::string(raw);
  if (raw.starts_with("\xFF\xFE")) raw.remove_prefix(2);
  std::u16string units;
  for (size_t i = 0; i + 1 < raw.size(); i += 2) {
    units.push_back(static_cast<char16_t>(static_cast<uint8_t>(raw[i]) | static_cast<uint8_t>(raw[i + 1]) << 8));
  }
  return utf8::FromUTF16(units);
}

// Returns the first line that is neither blank nor the "UUID" heading, in upper case.
std::optional<std::string> parseWMICUUID(std::string_view output) {
  while (!output.empty()) {
    size_t nl = output.find('\n');
    std::string_view line = ascii::Trim(output.substr(0, nl));
    output = nl == std::string_view::npos ? std::string_view() : output.substr(nl + 1);
    if (!line.empty() && !ascii::EqualFold(line, "UUID")) return ascii::ToUpper(line);
  }
  return std::nullopt;
}

}  // namespace vxo::game
