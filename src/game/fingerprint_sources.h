// Where this system finds each fingerprint component: the environment, the host name,
// the network interfaces, the file system holding the temporary folder and the
// firmware's board UUID. The files read are settings so that tests can point them at
// fixtures; the defaults are the system's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "game/fingerprint_rules.h"

namespace vxo::game {

struct SourcePaths {
  std::string diskByUUID = "/dev/disk/by-uuid";             // links named by file-system UUID
  std::string productUUID = "/sys/class/dmi/id/product_uuid";  // the board UUID as text
  std::string smbiosTable = "/sys/firmware/dmi/tables/DMI";    // the SMBIOS structure table
  std::string tempDir;                                          // empty: the temporary folder
};

// The process environment.
std::optional<std::string> systemGetenv(const char* name);

// USER, then LOGNAME.
Component userNameDetail(const Getenv& env);

// HOSTNAME, then the host name.
Component computerNameDetail(const Getenv& env);

// The host name, its addresses and the network interfaces of this machine.
Network systemNetwork();

// The serial of the file system holding the temporary folder: the first 32 bits of its
// UUID, else its statfs id.
Component volumeSerialDetail(const SourcePaths& paths);

// The UUID named by a link in `byUUIDDir` whose device node is `device`.
std::optional<std::string> uuidOfDevice(const std::string& byUUIDDir, uint64_t device);

// The board UUID from product_uuid, else from the SMBIOS table.
Component motherboardUUIDDetail(const SourcePaths& paths);
[[nodiscard]] Result<std::string> motherboardUUIDFromWMIC(const SourcePaths& paths);
[[nodiscard]] Result<std::string> readRawSMBIOSTable(const SourcePaths& paths);
std::optional<std::string> motherboardUUIDFromSMBIOS(const SourcePaths& paths);

// All five components, one after another, with the time they took.
Details collectDetails(const SourcePaths& paths = {}, const Getenv& env = systemGetenv);

}  // namespace vxo::game
