// The SMBIOS structure table: finding a structure by type, and the board's UUID in the
// system-information structure. Firmware tables are untrusted input: every read is
// bounded by the table.
#include <algorithm>
#include <cstdio>

#include "game/fingerprint_rules.h"

namespace vxo::game {
namespace {

constexpr size_t kRawHeaderSize = 8;
constexpr uint8_t kEndOfTable = 127;
constexpr uint8_t kSystemInformation = 1;
constexpr size_t kUUIDOffset = 8, kUUIDSize = 16;

uint32_t le32(std::span<const uint8_t> b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

unsigned le16(std::span<const uint8_t> b, size_t at) { return unsigned{b[at]} | unsigned{b[at + 1]} << 8; }

}  // namespace

std::optional<std::span<const uint8_t>> smbiosTableFromRaw(std::span<const uint8_t> raw) {
  if (raw.size() < kRawHeaderSize) return std::nullopt;
  uint64_t length = le32(raw, 4);
  if (raw.size() - kRawHeaderSize < length) return std::nullopt;
  return raw.subspan(kRawHeaderSize, static_cast<size_t>(length));
}

std::optional<std::span<const uint8_t>> findSMBIOSType(std::span<const uint8_t> table, uint8_t type) {
  size_t at = 0;
  while (table.size() - at >= 4) {
    uint8_t thisType = table[at];
    size_t length = table[at + 1];
    if (length < 4 || length > table.size() - at) return std::nullopt;
    if (thisType == type) return table.subspan(at, length);
    if (thisType == kEndOfTable) return std::nullopt;
    // The string area ends at the first pair of zero bytes after the formatted area;
    // without one, the structure runs to the end of the table.
    size_t i = at + length;
    while (i + 1 < table.size() && !(table[i] == 0 && table[i + 1] == 0)) ++i;
    at = std::min(i + 2, table.size());
  }
  return std::nullopt;
}

bool isUniform(std::span<const uint8_t> bytes, uint8_t value) {
  return std::ranges::all_of(bytes, [value](uint8_t b) { return b == value; });
}

std::optional<std::string> systemUUIDOf(std::span<const uint8_t> s) {
  if (s.size() < kUUIDOffset + kUUIDSize) return std::nullopt;
  auto uuid = s.subspan(kUUIDOffset, kUUIDSize);
  if (isUniform(uuid, 0x00) || isUniform(uuid, 0xFF)) return std::nullopt;
  char text[37];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", le32(s, 8), le16(s, 12),
                le16(s, 14), s[16], s[17], s[18], s[19], s[20], s[21], s[22], s[23]);
  return std::string(text);
}

std::optional<std::string> uuidFromSMBIOS(std::span<const uint8_t> table) {
  auto system = findSMBIOSType(table, kSystemInformation);
  if (!system) return std::nullopt;
  return systemUUIDOf(*system);
}

}  // namespace vxo::game
