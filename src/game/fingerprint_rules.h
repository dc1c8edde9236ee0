// The fingerprint's rules as pure functions over texts and bytes: which source wins,
// how values are written, the SMBIOS structure walk, and the run-once barrier. The
// system's own sources (fingerprint_sources.h) feed them; tests and the fuzz target
// call them directly.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "game/fingerprint.h"

namespace vxo::game {

// A component with a value, and one that is "null" with "null: " + reason.
Component found(std::string value, std::string source);
Component missing(std::string_view reason);

// An environment lookup; nullopt when the variable is not set.
using Getenv = std::function<std::optional<std::string>(const char* name)>;

// The first of `names` that is set and non-empty ("<NAME> environment variable"), else
// "null" with "<NAME> is not set" (one name) or "neither A nor B is set" (two, or
// "none of A, B, C is set").
Component variableDetail(const Getenv& env, std::initializer_list<const char*> names);

// The variable `name` if non-empty, else the host name if available and non-empty
// ("hostname"), else "null: neither <name> nor the hostname is available".
Component computerDetail(const Getenv& env, const char* name, const std::function<Result<std::string>()>& hostname);

// An address as its raw bytes (4 for IPv4, 16 for IPv6) and its printed form.
struct IPAddress {
  std::string bytes;
  std::string text;
};

struct NetInterface {
  std::string name;
  std::vector<uint8_t> hardware;     // empty or all zero: no hardware address
  std::vector<std::string> addresses;  // raw bytes of each interface address
};

// What the MAC address is derived from; each step is asked only if the previous worked.
struct Network {
  std::function<Result<std::string>()> hostname;
  std::function<Result<std::vector<IPAddress>>(const std::string& host)> resolve;
  std::function<Result<std::vector<NetInterface>>()> interfaces;
};

// The hardware address of the first interface (in the system's order) that owns the
// first address the host name resolves to.
Component macAddressDetail(const Network& net);

// Each byte as two upper-case hex digits, joined by "-": "00-1A-2B-3C-4D-5E".
std::string formatMAC(std::span<const uint8_t> hardware);

// The root of the drive holding `tempDir` on Windows: "D:\" for "D:\..." or "D:/...",
// "C:\" for anything else.
std::string volumeRootOf(std::string_view tempDir);

// A 32-bit volume serial as a signed 32-bit decimal (0xA1B2C3D4 is "-1582119980").
std::string formatSerial(uint32_t serial);

// The first 32 bits of a file-system UUID: its first eight hex digits, dashes skipped
// ("a1b2c3d4-..." and "A1B2-C3D4" both give 0xA1B2C3D4); nullopt when there are fewer.
std::optional<uint32_t> serialFromUUID(std::string_view uuid);

// A command's output as UTF-8: UTF-16 (little-endian, with its byte-order mark or with a
// zero as every second byte, as some system commands write into a pipe or file)
// converted, anything else as it is.
std::string commandOutputText(std::string_view raw);

// The UUID in the output of a "csproduct get UUID" query: the first trimmed line that
// is neither empty nor the header "UUID" (any case), in upper case.
std::optional<std::string> parseWMICUUID(std::string_view output);

// The structure table inside a raw firmware-table reply: an 8-byte header whose bytes
// 4 to 7 hold the table length (little-endian), then the table. Nullopt when the reply
// is shorter than the header or than the length it announces.
std::optional<std::span<const uint8_t>> smbiosTableFromRaw(std::span<const uint8_t> raw);

// The first structure of `type` in an SMBIOS structure table: its formatted area,
// starting at the type byte. Nullopt when absent or when the walk meets a broken
// structure (length below 4 or running past the table) or the end-of-table type 127.
std::optional<std::span<const uint8_t>> findSMBIOSType(std::span<const uint8_t> table, uint8_t type);

// Whether every byte is `value`.
bool isUniform(std::span<const uint8_t> bytes, uint8_t value);

// The UUID of a system-information (type 1) structure, "%08X-%04X-%04X-%02X%02X-..."
// with the first three fields little-endian; nullopt when the structure is too short
// or the UUID is all 0x00 or all 0xFF (not set).
std::optional<std::string> systemUUIDOf(std::span<const uint8_t> structure);

// systemUUIDOf the first type 1 structure of the table.
std::optional<std::string> uuidFromSMBIOS(std::span<const uint8_t> table);

// Runs `collect` once, on the first Get; later and concurrent callers wait for that
// run and get a copy of its result.
class OnceDetails {
 public:
  explicit OnceDetails(std::function<Details()> collect) : collect_(std::move(collect)) {}
  OnceDetails(const OnceDetails&) = delete;
  OnceDetails& operator=(const OnceDetails&) = delete;

  Details Get();

 private:
  std::once_flag once_;
  std::function<Details()> collect_;
  Details details_;
};

}  // namespace vxo::game
