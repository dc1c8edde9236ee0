// The Linux answers: uname, /etc/os-release, /proc/meminfo, statfs and the environment.
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/ascii.h"
#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/files.h"
#include "platform/process.h"
#include "sysinfo/sysinfo.h"

namespace vxo::sysinfo {
namespace {

// A file that cannot be opened gives "", so callers treat missing and empty alike. It reads to the
// end of the stream instead of asking for a size, which files under /proc report as zero.
std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// An unset variable and an empty one both give ""; a std::string must not be built from the null
// that getenv returns.
std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// KEY=value lines of os-release, quotes removed.
std::string osRelease(const std::string& text, std::string_view key) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Matching from the line's start with the "=" included keeps ID from matching VERSION_ID=, and
    // NAME from matching a longer key. The first matching line wins.
    if (!line.starts_with(std::string(key) + "=")) continue;
    std::string v = line.substr(key.size() + 1);
    // Only a matching pair is removed: "22.04" in quotes becomes 22.04, while a single lone quote
    // stays. Escapes inside the quotes are left as written.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return v;
  }
  return "";
}

// The added "/" keeps /optional from counting as below /opt. An empty folder must be ruled out
// first, or every absolute path would match.
bool underFolder(const std::string& path, const std::string& folder) {
  return !folder.empty() && (path == folder || path.starts_with(folder + "/"));
}

}  // namespace

OSVersion Version() {
  OSVersion v;
  utsname u{};
  if (::uname(&u) == 0) {
    unsigned a = 0, b = 0, c = 0;
    // Parsing stops at the first mismatch and the rest stay 0: "6.8.0-45-generic" gives 6, 8, 0
    // and "6.8-rc1" also gives 6, 8, 0.
    std::sscanf(u.release, "%u.%u.%u", &a, &b, &c);
    v.Major = a;
    v.Minor = b;
    v.Build = c;
  }
  std::string rel = readText("/etc/os-release");
  v.ProductName = osRelease(rel, "NAME");
  v.DisplayVersion = osRelease(rel, "VERSION_ID");
  v.Edition = osRelease(rel, "VARIANT");
  if (v.Edition.empty()) v.Edition = osRelease(rel, "ID");
  return v;
}

Machine Architecture() {
  Machine m;
  utsname u{};
  if (::uname(&u) == 0) m.Native = unameArch(u.machine);
  return m;
}

std::string Locale() {
  // The order is the usual POSIX precedence, but a variable set to C or POSIX is passed over:
  // LC_ALL=C with LANG=de_DE.UTF-8 gives "de-DE".
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (auto l = localeFromPosix(envOr(var))) return *l;
  }
  return "unknown";
}

MemoryStatus Memory() { return memoryFromMeminfo(readText("/proc/meminfo")); }

bool IsElevated() { return ::geteuid() == 0; }

std::vector<std::string> PathRisks(const std::string& pathIn) {
  std::string path = pathIn;
  // The folder comparisons below work on absolute, cleaned text, so a relative path is joined to
  // the working directory first.
  if (!filepath::IsAbs(path)) {
    if (auto cwd = platform::WorkingDir()) path = filepath::Join({*cwd, path});
  }
  path = filepath::Clean(path);
  std::vector<std::string> risks;

  struct statfs fs{};
  if (::statfs(path.c_str(), &fs) == 0) {
    constexpr long kNFS = 0x6969, kSMB = 0x517B, kCIFS = 0xFF534D42, kSMB2 = 0xFE534D42, kFUSE = 0x65735546;
    constexpr long kISO9660 = 0x9660, kUDF = 0x15013346;
    long type = static_cast<long>(fs.f_type);
    if (type == kNFS || type == kSMB || type == kCIFS || type == kSMB2 || type == kFUSE) {
      risks.push_back("mapped network drive");
    } else if (type == kISO9660 || type == kUDF) {
      risks.push_back("read-only optical drive");
    } else {
      struct stat st{};
      if (::stat(path.c_str(), &st) == 0) {
        // sysfs links major:minor to the device's directory. For a partition such as 8:1 that
        // directory lies inside its disk's, and only the disk has a "removable" file, hence the
        // second try through "..".
        std::string dev = Sprintf("/sys/dev/block/%d:%d", major(st.st_dev), minor(st.st_dev));
        std::string removable = readText(dev + "/removable");
        if (removable.empty()) removable = readText(dev + "/../removable");  // a partition's disk
        if (removable.starts_with("1")) risks.push_back("removable drive");
      }
    }
  }
  // /usr and /opt count even when they are writable, as they are for root.
  if (underFolder(path, "/usr") || underFolder(path, "/opt") || ::access(path.c_str(), W_OK) != 0) {
    risks.push_back("under a system folder (needs elevation to write)");
  }
  std::string home = envOr("HOME");
  for (const char* sync : {"OneDrive", "Dropbox", "Google Drive", "Nextcloud"}) {
    if (!home.empty() && underFolder(path, filepath::Join({home, sync}))) {
      risks.push_back("inside a cloud-sync folder (sync client may lock or offload files)");
      break;
    }
  }
  const std::string lowerPath = ascii::ToLower(path);
  // A cloud-sync risk, if found, was the last one added, so looking at the back is enough to avoid
  // naming OneDrive twice. Keep this check directly after that loop.
  if ((risks.empty() || risks.back().find("cloud-sync") == std::string::npos) &&
      lowerPath.find("/onedrive") != std::string::npos) {
    risks.push_back("path mentions OneDrive");
  }
  return risks;
}

}  // namespace vxo::sysinfo
