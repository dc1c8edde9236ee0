// Starting the installed build in place of this process: CreateProcessW with the
// arguments as one quoted command line, in the build's folder, inheriting no handle
// (the connections and files of this process are not the new one's to hold).
#include <windows.h>

#include "base/fmt.h"
#include "platform/native_path.h"
#include "platform/command_line.h"
#include "selfupdate/selfupdate.h"

namespace vxo::selfupdate {

vxo::Result<void> Relaunch(const std::string& exePath, const std::string& oldPath,
                           const std::vector<std::string>& args) {
  std::vector<std::string> argv = {exePath};
  for (std::string& a : FilterSelfUpdateArgs(args)) argv.push_back(std::move(a));
  argv.push_back("--NoSelfUpdate");
  if (!oldPath.empty()) argv.push_back("--CleanupOld=" + oldPath);
  std::wstring command = platform::NativePath(platform::JoinArguments(argv));
  const size_t slash = exePath.find_last_of("/\\");
  const std::wstring folder = platform::NativePath(slash == std::string::npos ? "." : exePath.substr(0, slash + 1));

  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(platform::NativePath(exePath).c_str(), command.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, nullptr, folder.c_str(), &si, &pi)) {
    return Fail(Errorf("selfupdate: starting the updated launcher: %w", WindowsError("CreateProcessW", ::GetLastError())));
  }
  // The new process may bring its window to the front, as this one could.
  (void)::AllowSetForegroundWindow(pi.dwProcessId);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return {};
}

}  // namespace vxo::selfupdate
