// What support asks about a player's machine: free space, operating system, processor
// family, locale, memory, elevation, and whether the client folder sits somewhere known
// to cause trouble. Every query but FreeSpace degrades to a neutral answer. The
// Windows rules are pure functions, so that both systems test them; each system's
// answers come from its own calls.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vxo::sysinfo {

// Bytes available to this user on the volume holding `path`.
[[nodiscard]] Result<uint64_t> FreeSpace(const std::string& path);

struct OSVersion {
  uint32_t Major = 0, Minor = 0, Build = 0, Revision = 0;
  std::string DisplayVersion, ProductName, Edition;
  // "Windows 11 Pro 23H2 (10.0.22631.2861, Professional)"; a build from 22000 on turns
  // the first "Windows 10" of the product name into "Windows 11".
  std::string String() const;
};
OSVersion Version();

struct Machine {
  std::string Native = "unknown";  // "x86", "x64", "ARM", "ARM64", "unknown" or "0x%04X"
  std::string Process = "amd64";
  bool Emulated = false;
  // "amd64 process on x64 Windows", with " (emulated)" when emulated.
  std::string String() const;
};
Machine Architecture();

// The two machine codes that the WOW64 query reports (IMAGE_FILE_MACHINE_*).
struct WowMachines {
  uint16_t process = 0;  // 0 ("unknown") unless the process runs under emulation
  uint16_t native = 0;
};
// The Windows answer from its facts: the WOW64 query's codes when it answered, else the
// environment's PROCESSOR_ARCHITEW6432 (emulated) or PROCESSOR_ARCHITECTURE.
Machine windowsMachine(const std::optional<WowMachines>& wow, const std::function<std::string(const char*)>& env);

// The name of a machine code: 0x014C "x86", 0x01C4 "ARM", 0x8664 "x64", 0xAA64 "ARM64",
// others "0x%04X".
std::string machineName(uint16_t code);
// "X86", "AMD64", "ARM64" (any case) → "x86", "x64", "ARM64"; "" → "unknown"; others kept.
std::string normalizeArch(std::string_view value);
// uname's machine: x86_64 → "x64", aarch64 → "ARM64", i386/i686 → "x86".
std::string unameArch(std::string_view machine);

// The user's locale name, such as "en-US"; "unknown" when none is set.
std::string Locale();
// "en_US.UTF-8" → "en-US"; "" or "C"/"POSIX" → nullopt.
std::optional<std::string> localeFromPosix(std::string_view value);

struct MemoryStatus {
  uint64_t total = 0, available = 0;
  bool ok = false;
};
MemoryStatus Memory();
// From the text of /proc/meminfo.
MemoryStatus memoryFromMeminfo(std::string_view text);

bool IsElevated();

// Whether `path` lies under `prefix` (Windows rules: case-insensitive, backslashes).
bool hasPathPrefix(std::string_view path, std::string_view prefix);

// The inputs of the Windows path risks, given rather than queried.
struct WindowsPathFacts {
  std::string path;                // absolute
  int driveType = 0;               // 2 removable, 4 remote, 5 CD-ROM, other: none
  std::function<std::string(const char*)> env;  // environment lookup
};
std::vector<std::string> windowsPathRisks(const WindowsPathFacts& facts);

// The risks of a client folder on this machine (on Linux, analogs of the Windows rules).
std::vector<std::string> PathRisks(const std::string& path);

}  // namespace vxo::sysinfo
