// Opening links and files with the shell, and showing a file selected in Explorer.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

#include "platform/desktop.h"

#include "base/fmt.h"
#include "platform/native_path.h"

namespace vxo::platform {

namespace {

// The path in the shell's own form: backslashes only.
std::wstring shellPath(const std::string& path) {
  std::wstring wide = NativePath(path);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return wide;
}

// COM for the calling thread, single-threaded as the shell's calls want it, for as long
// as the value lives; a thread that has it already keeps its own.
class ComScope {
 public:
  ComScope() : ok_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComScope() {
    if (ok_) ::CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool ok_;
};

// Starts explorer.exe with `arguments`, not waited for.
Result<void> startExplorer(const std::wstring& arguments) {
  std::wstring line = L"explorer.exe " + arguments;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return Fail(WindowsError("start explorer.exe", ::GetLastError()));
  }
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return {};
}

}  // namespace

Result<void> OpenWithDesktop(const std::string& target) {
  if (target.empty()) return Fail(Error("open: nothing to open"));
  ComScope com;
  const std::wstring wide = NativePath(target);
  auto r = reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (r > 32) return {};
  return Fail(Errorf("open %q: %w", target, WindowsError("ShellExecute", static_cast<unsigned long>(r))));
}

Result<void> RevealInFileManager(const std::string& path) {
  const std::wstring wide = shellPath(path);
  {
    ComScope com;
    if (PIDLIST_ABSOLUTE item = ::ILCreateFromPathW(wide.c_str())) {
      HRESULT hr = ::SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
      ::ILFree(item);
      if (SUCCEEDED(hr)) return {};
    }
  }
  // The shell's call is missing or failed: Explorer's own switch does the same.
  if (auto started = startExplorer(L"/select,\"" + wide + L"\""); !started) {
    return Fail(Errorf("show %q in Explorer: %w", path, started.error()));
  }
  return {};
}

}  // namespace vxo::platform
