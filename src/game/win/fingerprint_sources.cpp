// The fingerprint's sources on Windows: USERNAME and COMPUTERNAME, the host name with
// its addresses and the network adapters (GetAdaptersAddresses), the serial of the
// temporary folder's volume (GetVolumeInformationW), and the board UUID from "wmic"
// run hidden within its deadline, else from the SMBIOS firmware table.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "base/fmt.h"
#include "base/utf8.h"
#include "platform/command_line.h"
#include "game/fingerprint_sources.h"
#include "platform/dirs.h"
#include "platform/native_path.h"

namespace vxo::game {
namespace {

using Clock = std::chrono::steady_clock;

std::span<const uint8_t> bytesOf(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

std::string fromWide(const wchar_t* w, size_t n) {
  return utf8::FromUTF16(std::u16string_view(reinterpret_cast<const char16_t*>(w), n));
}

// The system's text of an error code alone, as a reason ends with it.
std::string systemText(unsigned long code) { return WindowsError("", code).Message().substr(2); }

// The DNS host name of this machine (what "hostname" prints).
Result<std::string> hostName() {
  DWORD size = 0;
  ::GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &size);
  std::wstring buf(size + 1, L'\0');
  if (size == 0 || !::GetComputerNameExW(ComputerNamePhysicalDnsHostname, buf.data(), &size)) {
    return Fail(WindowsError("GetComputerNameExW", ::GetLastError()));
  }
  return fromWide(buf.data(), size);
}

// Winsock for the duration of one call (counted by the system, so nested uses are fine).
class Winsock {
 public:
  Winsock() {
    WSADATA data;
    rc_ = ::WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~Winsock() {
    if (rc_ == 0) ::WSACleanup();
  }
  Winsock(const Winsock&) = delete;
  Winsock& operator=(const Winsock&) = delete;
  int Code() const { return rc_; }

 private:
  int rc_;
};

// Raw bytes and text of a socket address; IPv4-mapped IPv6 addresses count as IPv4 so
// that they compare equal to the adapter's IPv4 address.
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
  if (!::inet_ntop(family, const_cast<void*>(raw), text, sizeof text)) return std::nullopt;
  return IPAddress{std::string(static_cast<const char*>(raw), size), text};
}

Result<std::vector<IPAddress>> resolve(const std::string& host) {
  Winsock ws;
  if (ws.Code() != 0) return Fail(WindowsError("WSAStartup", static_cast<unsigned long>(ws.Code())));
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address, not one per socket type
  ADDRINFOW* list = nullptr;
  const int rc = ::GetAddrInfoW(platform::NativePath(host).c_str(), nullptr, &hints, &list);
  if (rc != 0) return Fail(Error(Sprintf("lookup %s: %s", host, systemText(static_cast<unsigned long>(rc)))));
  std::unique_ptr<ADDRINFOW, decltype(&::FreeAddrInfoW)> owner(list, &::FreeAddrInfoW);
  std::vector<IPAddress> out;
  for (const ADDRINFOW* ai = list; ai; ai = ai->ai_next) {
    if (auto ip = addressOf(ai->ai_addr)) out.push_back(std::move(*ip));
  }
  return out;
}

// Every adapter in the order the system lists them, named as the user sees it, with its
// hardware address and its unicast addresses.
Result<std::vector<NetInterface>> interfaces() {
  constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  std::unique_ptr<char[]> buf;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {  // adapters may come meanwhile
    buf = std::make_unique<char[]>(size);
    rc = ::GetAdaptersAddresses(AF_UNSPEC, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.get()), &size);
  }
  if (rc == ERROR_NO_DATA) return std::vector<NetInterface>{};
  if (rc != NO_ERROR) return Fail(WindowsError("GetAdaptersAddresses", rc));
  std::vector<NetInterface> out;
  for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buf.get()); a; a = a->Next) {
    NetInterface iface;
    iface.name = a->FriendlyName ? fromWide(a->FriendlyName, std::wcslen(a->FriendlyName)) : std::string(a->AdapterName);
    const ULONG len = std::min<ULONG>(a->PhysicalAddressLength, MAX_ADAPTER_ADDRESS_LENGTH);
    iface.hardware.assign(a->PhysicalAddress, a->PhysicalAddress + len);
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
      if (auto ip = addressOf(u->Address.lpSockaddr)) iface.addresses.push_back(std::move(ip->bytes));
    }
    out.push_back(std::move(iface));
  }
  return out;
}

std::wstring systemFolder() {
  wchar_t buf[MAX_PATH] = {};
  const UINT n = ::GetSystemDirectoryW(buf, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(buf, n) : L"C:\\Windows\\System32";
}

// wmic.exe where the system keeps it; never a program of that name in the current folder.
Result<std::string> systemWMIC() {
  const std::wstring dir = systemFolder();
  for (const std::wstring& path : {dir + L"\\wbem\\wmic.exe", dir + L"\\wmic.exe"}) {
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return platform::NativeText(path);
  }
  return Fail(Error("wmic.exe is not in the system folder"));
}

// Closes a handle on every way out.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE v) : h(v == INVALID_HANDLE_VALUE ? nullptr : v) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  void reset() {
    if (h) ::CloseHandle(h);
    h = nullptr;
  }
};

// Runs `program` without a window, its standard output through a pipe, its input and
// errors on the null device, and only those handles inherited. Its output when it ends
// with code 0 within the deadline; at the deadline it is ended and the query fails.
Result<std::string> runHidden(const std::string& program, const std::vector<std::string>& args,
                              std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return Fail(WindowsError("CreatePipe", ::GetLastError()));
  Handle reader(readEnd), writer(writeEnd);
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  Handle null(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, nullptr));
  if (!null.h) return Fail(WindowsError("open NUL", ::GetLastError()));

  // Only the pipe's write end and the null device go to the program, whatever else of
  // the launcher is inheritable at this moment.
  HANDLE handed[] = {writer.h, null.h};
  SIZE_T attrSize = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
  auto attrs = std::make_unique<char[]>(attrSize);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrs.get());
  if (!::InitializeProcThreadAttributeList(list, 1, 0, &attrSize)) {
    return Fail(WindowsError("InitializeProcThreadAttributeList", ::GetLastError()));
  }
  std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, decltype(&::DeleteProcThreadAttributeList)> listOwner(
      list, &::DeleteProcThreadAttributeList);
  if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed, sizeof handed, nullptr, nullptr)) {
    return Fail(WindowsError("UpdateProcThreadAttribute", ::GetLastError()));
  }
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.StartupInfo.wShowWindow = SW_HIDE;
  si.StartupInfo.hStdInput = null.h;  // wmic waits for input that never ends on an open pipe
  si.StartupInfo.hStdOutput = writer.h;
  si.StartupInfo.hStdError = null.h;
  std::string exe = program;
  std::ranges::replace(exe, '/', '\\');
  const std::u16string line16 = utf8::ToUTF16(platform::CommandLineOf(exe, args));
  std::wstring line(line16.begin(), line16.end());
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(platform::NativePath(exe).c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &si.StartupInfo, &pi)) {
    return Fail(WindowsError("start " + program, ::GetLastError()));
  }
  Handle process(pi.hProcess), thread(pi.hThread);
  writer.reset();  // the pipe ends once the program's copy closes
  null.reset();

  auto kill = [&] {
    ::TerminateProcess(process.h, 1);
    ::WaitForSingleObject(process.h, 1000);
    return Fail(Errorf("%s did not finish within %v", program, deadline));
  };
  constexpr size_t kMaxOutput = 1 << 20;
  std::string out;
  while (true) {
    DWORD avail = 0;
    if (!::PeekNamedPipe(reader.h, nullptr, 0, nullptr, &avail, nullptr)) break;  // every writer is gone
    if (avail > 0) {
      char buf[4096];
      DWORD got = 0;
      if (!::ReadFile(reader.h, buf, std::min<DWORD>(avail, sizeof buf), &got, nullptr)) break;
      out.append(buf, got);
      if (out.size() > kMaxOutput) {
        ::TerminateProcess(process.h, 1);
        return Fail(Errorf("%s wrote more than %d bytes", program, kMaxOutput));
      }
      continue;
    }
    if (Clock::now() >= end) return kill();
    ::WaitForSingleObject(process.h, 10);  // a short nap, or until the program ends
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  if (::WaitForSingleObject(process.h, static_cast<DWORD>(std::max<long long>(left.count(), 0))) != WAIT_OBJECT_0) {
    return kill();
  }
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.h, &code)) return Fail(WindowsError("GetExitCodeProcess", ::GetLastError()));
  if (code != 0) return Fail(Errorf("%s ended with code %d", program, code));
  return out;
}

}  // namespace

std::optional<std::string> systemGetenv(const char* name) {
  const std::wstring wname = platform::NativePath(name);
  const DWORD need = ::GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (need == 0) return std::nullopt;  // not set (an empty variable is not kept by the system)
  std::wstring value(need, L'\0');
  const DWORD n = ::GetEnvironmentVariableW(wname.c_str(), value.data(), need);
  if (n >= need) return std::nullopt;  // changed meanwhile
  return fromWide(value.data(), n);
}

Component userNameDetail(const Getenv& env) { return variableDetail(env, {"USERNAME"}); }

Component computerNameDetail(const Getenv& env) { return computerDetail(env, "COMPUTERNAME", hostName); }

Network systemNetwork() { return Network{hostName, resolve, interfaces}; }

Component volumeSerialDetail(const SourcePaths& paths) {
  const std::string root = volumeRootOf(paths.tempDir.empty() ? platform::TempDir() : paths.tempDir);
  // The drive letter is one byte of the path: a zero or half of a character is no root.
  if (root[0] == '\0' || static_cast<unsigned char>(root[0]) >= 0x80) {
    return missing("volume root is not a valid string: the path does not start with a drive letter");
  }
  DWORD serial = 0;
  if (!::GetVolumeInformationW(platform::NativePath(root).c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) {
    return missing(Sprintf("GetVolumeInformation(%s) failed: %s", root, systemText(::GetLastError())));
  }
  return found(formatSerial(serial), "GetVolumeInformation(" + root + ")");
}

Result<std::string> motherboardUUIDFromWMIC(const SourcePaths& paths) {
  std::string program = paths.wmic;
  if (program.empty()) {
    auto located = systemWMIC();
    if (!located) return Fail(located);
    program = *located;
  }
  auto out = runHidden(program, paths.wmicArgs, paths.wmicDeadline);
  if (!out) return Fail(out);
  auto uuid = parseWMICUUID(commandOutputText(*out));
  if (!uuid) return Fail(Error("wmic printed no UUID"));
  return *uuid;
}

// The raw reply: an 8-byte header, then the structure table.
Result<std::string> readRawSMBIOSTable(const SourcePaths& paths) {
  if (paths.firmwareTable) return paths.firmwareTable();
  using GetTable = UINT(WINAPI*)(DWORD, DWORD, PVOID, DWORD);
  const auto get = reinterpret_cast<GetTable>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetSystemFirmwareTable")));
  if (!get) return Fail(Error("this system has no GetSystemFirmwareTable"));
  constexpr DWORD kRSMB = 0x52534D42;  // 'RSMB'
  const UINT size = get(kRSMB, 0, nullptr, 0);
  if (size == 0) return Fail(WindowsError("GetSystemFirmwareTable", ::GetLastError()));
  std::string raw(size, '\0');
  const UINT got = get(kRSMB, 0, raw.data(), size);
  if (got <= 7 || got > size) return Fail(Errorf("GetSystemFirmwareTable returned %d bytes of %d", got, size));
  raw.resize(got);
  return raw;
}

std::optional<std::string> motherboardUUIDFromSMBIOS(const SourcePaths& paths) {
  auto raw = readRawSMBIOSTable(paths);
  if (!raw) return std::nullopt;
  auto table = smbiosTableFromRaw(bytesOf(*raw));
  if (!table) return std::nullopt;
  return uuidFromSMBIOS(*table);
}

Component motherboardUUIDDetail(const SourcePaths& paths) {
  if (auto uuid = motherboardUUIDFromWMIC(paths)) return found(*uuid, "wmic csproduct");
  if (auto uuid = motherboardUUIDFromSMBIOS(paths)) return found(*uuid, "SMBIOS firmware table (wmic unavailable)");
  return missing("wmic unavailable and the SMBIOS table has no usable UUID");
}

Details collectDetails(const SourcePaths& paths, const Getenv& env) {
  auto start = Clock::now();
  Details d;
  d.User = userNameDetail(env);
  d.Computer = computerNameDetail(env);
  d.MAC = macAddressDetail(systemNetwork());
  d.Volume = volumeSerialDetail(paths);
  d.Board = motherboardUUIDDetail(paths);
  d.Took = Clock::now() - start;
  return d;
}

}  // namespace vxo::game
