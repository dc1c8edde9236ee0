// For the tests: this test program run again as a child process, for one test of its
// own (a DISABLED_ one, which only runs when asked for by name).
#pragma once

#include <windows.h>

#include <string>

namespace vxo::platform::testing {

class Child {
 public:
  // Runs test `name` ("Suite.DISABLED_Case") with the creation flags `flags`
  // (CREATE_NO_WINDOW gives the child a console of its own).
  Child(const std::string& name, DWORD flags) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring cmd = L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" +
                       std::wstring(name.begin(), name.end());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    started_ = ::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &si, &pi_);
  }
  ~Child() {
    if (!started_) return;
    if (::WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(pi_.hProcess, 1);
    ::CloseHandle(pi_.hThread);
    ::CloseHandle(pi_.hProcess);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return started_; }
  // The exit code, or STILL_ACTIVE when it has not ended within `ms`.
  DWORD Wait(DWORD ms = 30000) {
    if (!started_ || ::WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(pi_.hProcess, &code);
    return code;
  }
  // Ends it as a crash would, without its own clean-up.
  void Kill() {
    ::TerminateProcess(pi_.hProcess, 9);
    ::WaitForSingleObject(pi_.hProcess, INFINITE);
  }

 private:
  PROCESS_INFORMATION pi_{};
  bool started_ = false;
};

// A child that got this far exits with this code, so that a filter that ran nothing
// (exit code 0) does not pass for a child that did its work.
inline constexpr int kChildDone = 42;

}  // namespace vxo::platform::testing
