// The Windows answers: the kernel's version call and the version key, the WOW64 query,
// the user's locale, the memory status, the token's elevation, the drive type and the
// environment (with the known folders where it says nothing).
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cwchar>
#include <string>

#include "base/utf8.h"
#include "sysinfo/sysinfo.h"

namespace vxo::sysinfo {
namespace {

// wchar_t is 16 bits wide on Windows, so the units can be read as char16_t. `n` leaves out the
// terminator.
std::string narrow(const wchar_t* w, size_t n) {
  return utf8::FromUTF16(std::u16string_view(reinterpret_cast<const char16_t*>(w), n));
}

std::wstring wide(std::string_view s) {
  const std::u16string w = utf8::ToUTF16(s);
  return std::wstring(w.begin(), w.end());
}

// Finds a function at run time, so the program still starts where the system lacks it. Returns
// null when the module is not loaded or has no such export; callers must test for that. The module
// is not loaded here and its reference count does not change.
template <class Fn>
Fn systemCall(const wchar_t* module, const char* name) {
  HMODULE m = ::GetModuleHandleW(module);
  return m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(m, name))) : nullptr;
}

// The first call returns the size with the terminator, the second the length without it: for
// "C:\Windows", 11 and then 10. If the variable grows between the calls, the second returns a size
// of at least `need`, and the answer is "".
std::string envVar(const char* name) {
  const std::wstring w = wide(name);
  const DWORD need = ::GetEnvironmentVariableW(w.c_str(), nullptr, 0);
  if (need == 0) return "";
  std::wstring buf(need, L'\0');
  const DWORD n = ::GetEnvironmentVariableW(w.c_str(), buf.data(), need);
  return n > 0 && n < need ? narrow(buf.data(), n) : "";
}

// The shell allocates the path, and the caller must free it whether or not the call succeeded;
// CoTaskMemFree accepts null.
std::string knownFolder(const KNOWNFOLDERID& id) {
  PWSTR path = nullptr;
  std::string out;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path) out = narrow(path, wcslen(path));
  ::CoTaskMemFree(path);
  return out;
}

// The environment as the path rules read it; where it lacks a folder, the system's own.
std::string folderVar(const char* name) {
  // A variable that is set but empty counts as lacking.
  if (std::string v = envVar(name); !v.empty()) return v;
  const std::string_view n = name;
  if (n == "ProgramFiles") return knownFolder(FOLDERID_ProgramFiles);
  if (n == "ProgramFiles(x86)") return knownFolder(FOLDERID_ProgramFilesX86);
  if (n == "ProgramW6432") return knownFolder(FOLDERID_ProgramFilesX64);
  if (n == "OneDrive") return knownFolder(FOLDERID_SkyDrive);
  if (n == "SystemRoot") {
    wchar_t buf[MAX_PATH];
    const UINT len = ::GetSystemWindowsDirectoryW(buf, MAX_PATH);
    // A buffer that is too small makes the call return the size it needs, so a length of MAX_PATH
    // or more is no path.
    return len > 0 && len < MAX_PATH ? narrow(buf, len) : "";
  }
  return "";
}

// A text value of the open key; "" when it is missing or not text.
std::string regText(HKEY key, const wchar_t* name) {
  // A value that does not fit in 256 characters with its terminator makes the call fail and reads
  // as "".
  wchar_t buf[256];
  DWORD size = sizeof buf;
  if (::RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS) return "";
  return narrow(buf, wcsnlen(buf, size / sizeof(wchar_t)));
}

}  // namespace

// The numbers and the texts come from separate sources, so either may be missing: if the key does
// not open, the version numbers are still returned.
OSVersion Version() {
  OSVersion v;
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  if (auto rtl = systemCall<GetVersion>(L"ntdll.dll", "RtlGetVersion")) {
    OSVERSIONINFOW info{};
    // The structure's size has to be set before the call, which uses it to tell which layout it
    // was given.
    info.dwOSVersionInfoSize = sizeof info;
    if (rtl(&info) == 0) {
      v.Major = info.dwMajorVersion;
      v.Minor = info.dwMinorVersion;
      v.Build = info.dwBuildNumber;
    }
  }
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS) {
    return v;
  }
  v.DisplayVersion = regText(key, L"DisplayVersion");
  // Older releases have no DisplayVersion value and keep their release name in ReleaseId.
  if (v.DisplayVersion.empty()) v.DisplayVersion = regText(key, L"ReleaseId");
  v.ProductName = regText(key, L"ProductName");
  v.Edition = regText(key, L"EditionID");
  DWORD ubr = 0, size = sizeof ubr;
  if (::RegGetValueW(key, nullptr, L"UBR", RRF_RT_REG_DWORD, nullptr, &ubr, &size) == ERROR_SUCCESS) v.Revision = ubr;
  ::RegCloseKey(key);
  return v;
}

Machine Architecture() {
  using Wow64Process2 = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
  // Stays empty both when the function is absent and when it fails; windowsMachine then turns to
  // the environment.
  std::optional<WowMachines> wow;
  if (auto query = systemCall<Wow64Process2>(L"kernel32.dll", "IsWow64Process2")) {
    USHORT process = 0, native = 0;
    if (query(::GetCurrentProcess(), &process, &native)) wow = WowMachines{process, native};
  }
  return windowsMachine(wow, envVar);
}

std::string Locale() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH];  // 85
  const int n = ::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  // The count includes the terminator: "en-US" gives 6, an empty name 1 and a failure 0.
  if (n <= 1) return "unknown";
  return narrow(name, static_cast<size_t>(n - 1));
}

MemoryStatus Memory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;  // 64
  if (!::GlobalMemoryStatusEx(&status)) return {};
  return {status.ullTotalPhys, status.ullAvailPhys, true};
}

bool IsElevated() {
  HANDLE token = nullptr;
  // A failure here or below answers false. The process handle is a pseudo handle that needs no
  // closing, but the token does.
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool ok = ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
  ::CloseHandle(token);
  return ok && elevation.TokenIsElevated != 0;
}

std::vector<std::string> PathRisks(const std::string& path) {
  WindowsPathFacts facts;
  facts.path = path;
  const std::wstring w = wide(path);
  // The rules compare text, so relative parts and ".." are resolved first. If that fails, the path
  // is judged as given.
  if (const DWORD need = ::GetFullPathNameW(w.c_str(), 0, nullptr, nullptr); need > 0) {
    std::wstring full(need, L'\0');
    const DWORD n = ::GetFullPathNameW(w.c_str(), need, full.data(), nullptr);
    if (n > 0 && n < need) facts.path = narrow(full.data(), n);
  }
  // Matters when the path was kept as given. Going byte by byte is sound in UTF-8, where '/' never
  // occurs inside a longer character.
  for (char& c : facts.path) {
    if (c == '/') c = '\\';
  }
  if (facts.path.size() >= 2 && facts.path[1] == ':') {
    // The drive type is asked of the root with its backslash, such as "C:\". A UNC path has no
    // drive letter and keeps 0.
    facts.driveType = static_cast<int>(::GetDriveTypeW(wide(facts.path.substr(0, 2) + "\\").c_str()));
  }
  facts.env = folderVar;
  return windowsPathRisks(facts);
}

}  // namespace vxo::sysinfo
