// The fingerprint's sources on Linux: USER/LOGNAME, HOSTNAME/gethostname, getaddrinfo
// and getifaddrs, the UUID (or statfs id) of the file system holding the temporary
// folder, and the DMI files of sysfs for the board UUID (usually readable by root only).
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <limits.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "base/fmt.h"
#include "game/fingerprint_sources.h"
#include "platform/dirs.h"
#include "platform/files.h"

namespace vxo::game {
namespace {

std::span<const uint8_t> bytesOf(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

Result<std::string> hostName() {
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return Fail(ErrnoError("gethostname", errno));
  return std::string(buf);
}

// Raw bytes and text of a socket address; IPv4-mapped IPv6 addresses count as IPv4 so
// that they compare equal to the interface's IPv4 address.
std::optional<IPAddress> addressOf(const sockaddr* sa) {
  if (!sa) return std::nullopt;
  const void* raw = nullptr;
  size_t size = 0;
  int family = sa->sa_family;
  if (family == AF_INET) {
    raw = &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr;
    size = 4;
  } else if (family == AF_INET6) {
    const in6_addr& a6 = reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
    raw = &a6;
    size = 16;
    if (IN6_IS_ADDR_V4MAPPED(&a6)) {
      raw = a6.s6_addr + 12;
      size = 4;
      family = AF_INET;
    }
  } else {
    return std::nullopt;
  }
  char text[INET6_ADDRSTRLEN] = {};
  if (!::inet_ntop(family, raw, text, sizeof text)) return std::nullopt;
  return IPAddress{std::string(static_cast<const char*>(raw), size), text};
}

Result<std::vector<IPAddress>> resolve(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address, not one per socket type
  addrinfo* list = nullptr;
  int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
  if (rc != 0) {
    const char* why = rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc);
    return Fail(Error(Sprintf("lookup %s: %s", host, why)));
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(list, &::freeaddrinfo);
  std::vector<IPAddress> out;
  for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
    if (auto ip = addressOf(ai->ai_addr)) out.push_back(std::move(*ip));
  }
  return out;
}

// Interfaces in the order the system lists them (packet entries come first, by index),
// each with its hardware address and every address of its own or of its labels.
Result<std::vector<NetInterface>> interfaces() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return Fail(ErrnoError("getifaddrs", errno));
  std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);
  std::vector<NetInterface> out;
  for (const ifaddrs* ia = list; ia; ia = ia->ifa_next) {
    // An IPv4 label "eth0:1" belongs to eth0: interface names cannot contain ':'.
    std::string_view name = ia->ifa_name;
    name = name.substr(0, name.find(':'));
    auto it = std::ranges::find(out, name, &NetInterface::name);
    if (it == out.end()) it = out.insert(out.end(), NetInterface{std::string(name), {}, {}});
    if (!ia->ifa_addr) continue;
    if (ia->ifa_addr->sa_family == AF_PACKET) {
      const auto* ll = reinterpret_cast<const sockaddr_ll*>(ia->ifa_addr);
      size_t n = std::min<size_t>(ll->sll_halen, sizeof ll->sll_addr);
      it->hardware.assign(ll->sll_addr, ll->sll_addr + n);
    } else if (auto ip = addressOf(ia->ifa_addr)) {
      it->addresses.push_back(std::move(ip->bytes));
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> systemGetenv(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

Component userNameDetail(const Getenv& env) { return variableDetail(env, {"USER", "LOGNAME"}); }

Component computerNameDetail(const Getenv& env) { return computerDetail(env, "HOSTNAME", hostName); }

Network systemNetwork() { return Network{hostName, resolve, interfaces}; }

std::optional<std::string> uuidOfDevice(const std::string& byUUIDDir, uint64_t device) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(byUUIDDir, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (::stat(it->path().c_str(), &st) != 0) continue;  // a dangling link
    // Only device nodes: a plain file's st_rdev of 0 must never match.
    if (!S_ISBLK(st.st_mode) && !S_ISCHR(st.st_mode)) continue;
    if (st.st_rdev == device) return it->path().filename().string();
  }
  return std::nullopt;
}

Component volumeSerialDetail(const SourcePaths& paths) {
  const std::string dir = paths.tempDir.empty() ? platform::TempDir() : paths.tempDir;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (auto uuid = uuidOfDevice(paths.diskByUUID, st.st_dev)) {
      if (auto serial = serialFromUUID(*uuid))
        return found(formatSerial(*serial), Sprintf("UUID %s of the file system holding %s", *uuid, dir));
    }
  }
  // No UUID (tmpfs, overlay, btrfs subvolumes, no udev): the kernel's file-system id.
  struct statfs fs {};
  if (::statfs(dir.c_str(), &fs) != 0) return missing(Sprintf("statfs(%s) failed: %s", dir, std::strerror(errno)));
  uint32_t id[2];
  static_assert(sizeof id == sizeof fs.f_fsid);
  std::memcpy(id, &fs.f_fsid, sizeof id);
  if (id[0] == 0 && id[1] == 0) return missing(Sprintf("the file system holding %s has neither a UUID nor an id", dir));
  return found(formatSerial(id[0]), Sprintf("statfs(%s) file system id", dir));
}

Result<std::string> motherboardUUIDFromWMIC(const SourcePaths& paths) {
  auto text = platform::ReadFile(paths.productUUID);
  if (!text) return Fail(text);
  auto uuid = parseWMICUUID(*text);
  if (!uuid) return Fail(Errorf("%s holds no UUID", paths.productUUID));
  return *uuid;
}

// The kernel exposes the structure table itself, without the firmware reply's header.
Result<std::string> readRawSMBIOSTable(const SourcePaths& paths) {
  auto table = platform::ReadFile(paths.smbiosTable);
  if (table && table->empty()) return Fail(Errorf("%s is empty", paths.smbiosTable));
  return table;
}

std::optional<std::string> motherboardUUIDFromSMBIOS(const SourcePaths& paths) {
  auto table = readRawSMBIOSTable(paths);
  if (!table) return std::nullopt;
  return uuidFromSMBIOS(bytesOf(*table));
}

Component motherboardUUIDDetail(const SourcePaths& paths) {
  if (auto uuid = motherboardUUIDFromWMIC(paths)) return found(*uuid, paths.productUUID);
  if (auto uuid = motherboardUUIDFromSMBIOS(paths)) return found(*uuid, "SMBIOS firmware table (product_uuid unavailable)");
  return missing("product_uuid unavailable and the SMBIOS table has no usable UUID");
}

Details collectDetails(const SourcePaths& paths, const Getenv& env) {
  auto start = std::chrono::steady_clock::now();
  Details d;
  d.User = userNameDetail(env);
  d.Computer = computerNameDetail(env);
  d.MAC = macAddressDetail(systemNetwork());
  d.Volume = volumeSerialDetail(paths);
  d.Board = motherboardUUIDDetail(paths);
  d.Took = std::chrono::steady_clock::now() - start;
  return d;
}

}  // namespace vxo::game
