// The running process on Windows. Paths come back as UTF-8 with "/" separators, the form
// the portable path helpers (base/filepath.h) work on; the wide calls take it as it is.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <thread>

#include "base/utf8.h"
#include "platform/native_path.h"
#include "platform/process.h"

namespace vxo::platform {
namespace {

// A path of the system as the launcher writes it: UTF-8, "/" separators, without the
// "\\?\" prefix of the long form ("\\?\UNC\server\share" is "//server/share").
std::string fromSystem(std::wstring_view wide) {
  if (wide.starts_with(L"\\\\?\\UNC\\")) {
    wide.remove_prefix(8);
    return "//" + fromSystem(wide);
  }
  if (wide.starts_with(L"\\\\?\\")) wide.remove_prefix(4);
  std::string text = utf8::FromUTF16(std::u16string(wide.begin(), wide.end()));
  std::ranges::replace(text, '\\', '/');
  return text;
}

}  // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
  int n = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < n; ++i) {
    const std::wstring_view arg(wide[i]);
    args.push_back(utf8::FromUTF16(std::u16string(arg.begin(), arg.end())));
  }
  ::LocalFree(wide);
  return args;
}

Result<std::string> ExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return Fail(WindowsError("GetModuleFileNameW", ::GetLastError()));
    if (n < buf.size()) return fromSystem(std::wstring_view(buf.data(), n));
    if (buf.size() >= 32768) return Fail(WindowsError("GetModuleFileNameW", ERROR_INSUFFICIENT_BUFFER));
    buf.resize(buf.size() * 2);  // truncated: a longer buffer
  }
}

// The final path of what the name leads to, as the system reports it for an open handle
// (every link and junction on the way followed).
Result<std::string> EvalSymlinks(const std::string& path) {
  HANDLE h = ::CreateFileW(NativePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(WindowsError("open " + path, ::GetLastError()));
  std::wstring buf(MAX_PATH, L'\0');
  DWORD n = 0;
  while (true) {
    n = ::GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n < buf.size()) break;
    buf.resize(n);  // n counts the terminating zero when the buffer is too small
  }
  const DWORD code = ::GetLastError();
  ::CloseHandle(h);
  if (n == 0) return Fail(WindowsError("GetFinalPathNameByHandleW " + path, code));
  return fromSystem(std::wstring_view(buf.data(), n));
}

Result<std::string> WorkingDir() {
  const DWORD need = ::GetCurrentDirectoryW(0, nullptr);
  if (need == 0) return Fail(WindowsError("GetCurrentDirectoryW", ::GetLastError()));
  std::wstring buf(need, L'\0');
  const DWORD n = ::GetCurrentDirectoryW(need, buf.data());
  if (n == 0 || n >= need) return Fail(WindowsError("GetCurrentDirectoryW", ::GetLastError()));
  return fromSystem(std::wstring_view(buf.data(), n));
}

int ProcessorCount() {
  const DWORD n = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (n > 0) return static_cast<int>(n);
  const unsigned hw = std::thread::hardware_concurrency();
  return hw > 0 ? static_cast<int>(hw) : 1;
}

// Through GetProcAddress: MinGW's werapi.h does not compile on its own.
Result<void> DisableCoreDumps() {
  constexpr DWORD kNoHeap = 1;  // WER_FAULT_REPORTING_FLAG_NOHEAP
  using SetFlags = HRESULT(WINAPI*)(DWORD);
  const auto set = reinterpret_cast<SetFlags>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "WerSetFlags")));
  if (!set) return Fail(WindowsError("WerSetFlags", ERROR_PROC_NOT_FOUND));
  const HRESULT hr = set(kNoHeap);
  if (FAILED(hr)) return Fail(WindowsError("WerSetFlags", static_cast<unsigned long>(hr)));
  return {};
}

}  // namespace vxo::platform
