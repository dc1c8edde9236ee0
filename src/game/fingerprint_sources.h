// Where this system finds each fingerprint component: the environment, the host name,
// the network interfaces, the volume holding the temporary folder and the firmware's
// board UUID. What is read or run is a setting so that tests can point it at fixtures
// and stand-ins; the defaults are the system's own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "game/fingerprint_rules.h"

namespace vxo::game {

struct SourcePaths {
#ifdef _WIN32
  std::string wmic;  // empty: wmic.exe of the system folder (System32\wbem, else System32)
  std::vector<std::string> wmicArgs = {"csproduct", "get", "UUID"};
  std::chrono::milliseconds wmicDeadline{3000};  // then the query is ended
  // The raw firmware reply (8-byte header, then the table); empty: GetSystemFirmwareTable('RSMB').
  std::function<Result<std::string>()> firmwareTable;
#else
  std::string diskByUUID = "/dev/disk/by-uuid";             // links named by file-system UUID
  std::string productUUID = "/sys/class/dmi/id/product_uuid";  // the board UUID as text
  std::string smbiosTable = "/sys/firmware/dmi/tables/DMI";    // the SMBIOS structure table
#endif
  std::string tempDir;  // empty: the temporary folder
};

// The process environment.
std::optional<std::string> systemGetenv(const char* name);

// Linux: USER, then LOGNAME. Windows: USERNAME.
Component userNameDetail(const Getenv& env);

// Linux: HOSTNAME, then the host name. Windows: COMPUTERNAME, then the host name.
Component computerNameDetail(const Getenv& env);

// The host name, its addresses and the network interfaces of this machine.
Network systemNetwork();

// Linux: the serial of the file system holding the temporary folder, the first 32 bits
// of its UUID, else its statfs id. Windows: the serial of the volume whose root
// volumeRootOf gives for the temporary folder (GetVolumeInformationW).
Component volumeSerialDetail(const SourcePaths& paths);

#ifndef _WIN32
// The UUID named by a link in `byUUIDDir` whose device node is `device`.
std::optional<std::string> uuidOfDevice(const std::string& byUUIDDir, uint64_t device);
#endif

// The board UUID from the query (Linux: product_uuid; Windows: "wmic csproduct get
// UUID" run hidden within its deadline), else from the SMBIOS table.
Component motherboardUUIDDetail(const SourcePaths& paths);
[[nodiscard]] Result<std::string> motherboardUUIDFromWMIC(const SourcePaths& paths);
[[nodiscard]] Result<std::string> readRawSMBIOSTable(const SourcePaths& paths);
std::optional<std::string> motherboardUUIDFromSMBIOS(const SourcePaths& paths);

// All five components, one after another, with the time they took.
Details collectDetails(const SourcePaths& paths = {}, const Getenv& env = systemGetenv);

}  // namespace vxo::game
