// The rules that turn raw facts into answers; no system calls here.
#include <algorithm>
#include <cstdio>

#include "base/ascii.h"
#include "base/fmt.h"
#include "sysinfo/sysinfo.h"

namespace vxo::sysinfo {

std::string OSVersion::String() const {
  std::string product = ProductName;
  // Windows 11 still calls itself Windows 10 in its stored product name, so the build decides:
  // "Windows 10 Pro" with build 22631 is shown as "Windows 11 Pro". Names without that text are
  // unchanged.
  if (Build >= 22000) {
    if (size_t at = product.find("Windows 10"); at != std::string::npos) product.replace(at, 10, "Windows 11");
  }
  return Sprintf("%s %s (%d.%d.%d.%d, %s)", product, DisplayVersion, Major, Minor, Build, Revision, Edition);
}

std::string Machine::String() const {
  return Sprintf("%s process on %s Windows%s", Process, Native, Emulated ? " (emulated)" : "");
}

std::string machineName(uint16_t code) {
  switch (code) {
    case 0x014C: return "x86";
    case 0x01C4: return "ARM";
    case 0x8664: return "x64";
    case 0xAA64: return "ARM64";
    default: {
      // "0x", four digits and the terminating zero take 7 bytes; a 16-bit code cannot need more
      // digits.
      char buf[8];
      std::snprintf(buf, sizeof buf, "0x%04X", code);
      return buf;
    }
  }
}

// Fills Native and Emulated but leaves Process to the caller. The system's own answer, when there
// is one, takes precedence over the environment.
Machine windowsMachine(const std::optional<WowMachines>& wow, const std::function<std::string(const char*)>& env) {
  Machine m;
  if (wow) {
    m.Native = machineName(wow->native);
    m.Emulated = wow->process != 0;
  } else if (std::string w6432 = env("PROCESSOR_ARCHITEW6432"); !w6432.empty()) {
    m.Native = normalizeArch(w6432);
    m.Emulated = true;
  } else {
    m.Native = normalizeArch(env("PROCESSOR_ARCHITECTURE"));
  }
  return m;
}

// Case is ignored for the known names; an unknown one comes back in its original spelling.
std::string normalizeArch(std::string_view value) {
  std::string l = ascii::ToLower(value);
  if (l.empty()) return "unknown";
  if (l == "x86") return "x86";
  if (l == "amd64") return "x64";
  if (l == "arm64") return "ARM64";
  return std::string(value);
}

std::string unameArch(std::string_view m) {
  if (m == "x86_64") return "x64";
  // "arm64" has to be tested before the "arm" prefix below, which would otherwise report it as
  // 32-bit ARM; "armv7l" is meant to reach that prefix.
  if (m == "aarch64" || m == "arm64") return "ARM64";
  if (m == "i386" || m == "i486" || m == "i586" || m == "i686") return "x86";
  if (m.starts_with("arm")) return "ARM";
  return m.empty() ? "unknown" : std::string(m);
}

std::optional<std::string> localeFromPosix(std::string_view v) {
  // Drops the encoding and modifier, so "de_DE.UTF-8" ends as "de-DE". This comes before the
  // comparison so that "C.UTF-8" also counts as no locale.
  v = v.substr(0, v.find_first_of(".@"));
  if (v.empty() || v == "C" || v == "POSIX") return std::nullopt;
  std::string out(v);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

MemoryStatus memoryFromMeminfo(std::string_view text) {
  MemoryStatus m;
  bool total = false, available = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    unsigned long long kb = 0;
    // sscanf needs a terminating zero, which a view into the middle of the text does not have.
    std::string l(line);
    if (std::sscanf(l.c_str(), "MemTotal: %llu kB", &kb) == 1) {
      // The kernel's kB are units of 1024 bytes: 16384 kB becomes 16777216.
      m.total = kb * 1024;
      total = true;
    } else if (std::sscanf(l.c_str(), "MemAvailable: %llu kB", &kb) == 1) {
      m.available = kb * 1024;
      available = true;
    }
  }
  // Both lines must have been found; empty text, as from an unreadable file, leaves ok false.
  m.ok = total && available;
  return m;
}

bool hasPathPrefix(std::string_view path, std::string_view prefix) {
  std::string p = ascii::ToLower(path), pre = ascii::ToLower(prefix);
  while (!pre.empty() && pre.back() == '\\') pre.pop_back();
  // Requiring the backslash keeps "C:\Program Files (x86)" from counting as below "C:\Program
  // Files". Trailing backslashes were removed from the prefix so that it is not doubled. Callers
  // rule out an empty prefix.
  return p == pre || p.starts_with(pre + "\\");
}

std::vector<std::string> windowsPathRisks(const WindowsPathFacts& f) {
  std::vector<std::string> risks;
  std::string lowerPath = ascii::ToLower(f.path);
  // A UNC path has no drive letter, so the drive type is consulted only for the other form.
  if (f.path.starts_with("\\\\")) {
    risks.push_back("UNC network path");
  } else if (f.path.size() >= 2 && f.path[1] == ':') {
    // The numbers are those of GetDriveType; other types, such as a fixed disk, add no risk.
    if (f.driveType == 2) risks.push_back("removable drive");
    if (f.driveType == 4) risks.push_back("mapped network drive");
    if (f.driveType == 5) risks.push_back("read-only optical drive");
  }
  // Which folder ProgramFiles names depends on whether the process is 32-bit or 64-bit, so all
  // three variables are tried; the break reports the risk once.
  for (const char* var : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
    std::string dir = f.env(var);
    if (!dir.empty() && hasPathPrefix(f.path, dir)) {
      risks.push_back("under Program Files (needs elevation to write)");
      break;
    }
  }
  std::string oneDrive = f.env("OneDrive");
  // The configured folder gives the stronger wording; the search by name is only a fallback, so at
  // most one OneDrive risk is added.
  if (!oneDrive.empty() && hasPathPrefix(f.path, oneDrive)) {
    risks.push_back("inside OneDrive (sync client may lock or offload files)");
  } else if (lowerPath.find("\\onedrive") != std::string::npos) {
    risks.push_back("path mentions OneDrive");
  }
  std::string systemRoot = f.env("SystemRoot");
  if (!systemRoot.empty() && hasPathPrefix(f.path, systemRoot)) risks.push_back("inside the Windows directory");
  return risks;
}

}  // namespace vxo::sysinfo
