// Starting programs on Windows: CreateProcessW with the command line quoted as the C
// runtime splits it and no handle of the launcher inherited; the shell's "runas" verb
// when the program itself demands administrator rights.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <climits>

#include "base/fmt.h"
#include "base/utf8.h"
#include "platform/command_line.h"
#include "game/spawn.h"
#include "platform/native_path.h"

namespace vxo::game {

// The started process's handle, closed when the last Launch that shares it goes.
struct Launch::Waiter {
  HANDLE process = nullptr;
  explicit Waiter(HANDLE h) : process(h) {}
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;
  ~Waiter() {
    if (process) ::CloseHandle(process);
  }
};

namespace {

static_assert(sizeof(SHELLEXECUTEINFOW) == 112, "the structure size the shell expects of 64-bit callers");

const Error kElevationRefused("the request to start the game with administrator rights was refused");

// A path as the system writes it: "\" separators, so that the program sees its own
// path in its first argument as it would when started from the shell.
std::string systemForm(std::string path) {
  std::ranges::replace(path, '/', '\\');
  return path;
}

std::wstring wide(std::string_view text) {
  const std::u16string w = utf8::ToUTF16(text);
  return std::wstring(w.begin(), w.end());
}

constexpr DWORD kElevationRequired = 740;  // ERROR_ELEVATION_REQUIRED, not in MinGW's headers

struct Started {
  HANDLE process;
  DWORD pid;
};

Result<Started> createProcess(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
  const std::string exe = systemForm(program);
  std::wstring line = wide(platform::CommandLineOf(exe, args));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Handles not inherited (FALSE): the game gets nothing of the launcher's, not even a
  // handle some library made inheritable.
  if (!::CreateProcessW(platform::NativePath(exe).c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        platform::NativePath(dir).c_str(), &si, &pi)) {
    return Fail(WindowsError("start " + program, ::GetLastError()));
  }
  ::CloseHandle(pi.hThread);
  return Started{pi.hProcess, pi.dwProcessId};
}

// COM initialised single-threaded on this thread for as long as it lives; another mode
// already set is accepted as it is.
class ApartmentScope {
 public:
  ApartmentScope() : hr_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ApartmentScope() {
    if (SUCCEEDED(hr_)) ::CoUninitialize();  // S_OK and S_FALSE both count a use
  }
  ApartmentScope(const ApartmentScope&) = delete;
  ApartmentScope& operator=(const ApartmentScope&) = delete;
  bool Usable() const { return hr_ == S_OK || hr_ == S_FALSE || hr_ == RPC_E_CHANGED_MODE; }
  HRESULT Code() const { return hr_; }

 private:
  HRESULT hr_;
};

}  // namespace

Result<Launch> startElevated(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
  ApartmentScope com;
  if (!com.Usable()) {
    return Fail(Errorf("preparing to ask for administrator rights: %w",
                       WindowsError("CoInitializeEx", static_cast<unsigned long>(com.Code()))));
  }
  const std::wstring file = platform::NativePath(systemForm(program));
  const std::wstring params = wide(platform::JoinArguments(args));
  const std::wstring directory = platform::NativePath(dir);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;  // 0x540
  info.hwnd = nullptr;
  info.lpVerb = L"runas";
  info.lpFile = file.c_str();
  info.lpParameters = args.empty() ? nullptr : params.c_str();
  info.lpDirectory = directory.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) {
    // Declining the prompt is ERROR_CANCELLED.
    const DWORD code = ::GetLastError();
    if (code != 0) return Fail(WindowsError("ShellExecuteExW runas " + program, code));
    return Fail(kElevationRefused);
  }
  Launch l;
  l.Elevated = true;
  l.PID = info.hProcess ? static_cast<int>(::GetProcessId(info.hProcess)) : 0;
  l.waiter_ = std::make_shared<Launch::Waiter>(info.hProcess);
  return l;
}

Result<Launch> startProcess(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
  auto started = createProcess(program, args, dir);
  if (started) {
    Launch l;
    l.PID = static_cast<int>(started->pid);
    l.waiter_ = std::make_shared<Launch::Waiter>(started->process);
    return l;
  }
  if (ErrnoOf(started.error()) != static_cast<int>(kElevationRequired)) return Fail(started);
  auto elevated = startElevated(program, args, dir);
  if (!elevated) {
    return Fail(Errorf("the game asked for administrator rights and starting it that way failed: %w", elevated.error()));
  }
  return elevated;
}

// Both starts wait on the process handle itself: it answers the moment the process ends,
// and nothing else is waiting for it.
Launch::Settled Launch::Settle(std::chrono::milliseconds limit) const {
  if (!waiter_ || !waiter_->process) return {};
  const auto ms = static_cast<DWORD>(std::clamp<long long>(limit.count(), 0, INFINITE - 1));
  if (::WaitForSingleObject(waiter_->process, ms) != WAIT_OBJECT_0) return {};
  DWORD code = 0;
  if (!::GetExitCodeProcess(waiter_->process, &code)) return {};
  return {static_cast<int>(code), true};
}

}  // namespace vxo::game
