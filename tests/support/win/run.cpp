// Running a program for a test on Windows: CreateProcessW with a command line quoted as
// the C runtime splits it, the environment changed as asked, standard output and error
// in files of a temporary folder; also from a console of its own, to be sent Ctrl+C.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwctype>
#include <mutex>

#include "platform/native_path.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace vxo::testing {
namespace {

// One argument as the C runtime reads it back: in double quotes when it needs them,
// backslashes doubled before a quote.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

std::wstring upper(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towupper(c));
  return s;
}

// This process's environment with `env` applied (names compared without regard to
// case, as Windows does), as a block for CreateProcessW.
std::wstring environmentBlock(const std::map<std::string, std::string>& env) {
  std::vector<std::wstring> vars;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p; p += ::wcslen(p) + 1) vars.emplace_back(p);
    ::FreeEnvironmentStringsW(block);
  }
  auto nameOf = [](const std::wstring& var) { return upper(var.substr(0, var.find(L'=', 1))); };
  std::erase_if(vars, [&](const std::wstring& var) {
    const std::wstring name = nameOf(var);
    if (name == L"DISPLAY" && !env.contains("DISPLAY")) return true;
    return std::ranges::any_of(env, [&](const auto& kv) { return upper(platform::NativePath(kv.first)) == name; });
  });
  for (const auto& [k, v] : env) {
    if (!v.empty()) vars.push_back(platform::NativePath(k) + L"=" + platform::NativePath(v));
  }
  std::ranges::sort(vars, {}, nameOf);
  std::wstring out;
  for (const auto& var : vars) out += var + L'\0';
  return out + L'\0';
}

HANDLE inheritable(const std::string& path) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return ::CreateFileW(platform::NativePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

RunResult Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  TempDir dir;
  const std::string outPath = dir / "out", errPath = dir / "err";
  RunResult r;
  std::wstring command;
  for (const auto& a : argv) command += (command.empty() ? L"" : L" ") + quoted(platform::NativePath(a));
  std::wstring block = environmentBlock(env);
  HANDLE out = inheritable(outPath), err = inheritable(errPath);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  const bool started = ::CreateProcessW(platform::NativePath(argv.at(0)).c_str(), command.data(), nullptr, nullptr,
                                        TRUE, CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &si, &pi);
  ::CloseHandle(out);
  ::CloseHandle(err);
  if (!started) return r;
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  if (::GetExitCodeProcess(pi.hProcess, &code)) r.exitCode = static_cast<int>(code);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  return r;
}

namespace {

// The exit code a killed process ends with: no program of the tests exits with it.
constexpr UINT kKilledCode = 0xDEAD;

// The processes of StartKillable not yet waited for, by pid: their handles keep the pid
// from being reused and hold the exit code.
std::mutex gKillableMu;
std::map<pid_t, HANDLE> gKillable;

HANDLE killable(pid_t pid) {
  std::lock_guard lock(gKillableMu);
  auto it = gKillable.find(pid);
  return it == gKillable.end() ? nullptr : it->second;
}

}  // namespace

pid_t StartKillable(const std::vector<std::string>& argv, const std::string& output) {
  HANDLE out = inheritable(output);  // emptied: nothing of an earlier run is read as this one's
  if (out == INVALID_HANDLE_VALUE) return -1;
  std::wstring command;
  for (const auto& a : argv) command += (command.empty() ? L"" : L" ") + quoted(platform::NativePath(a));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = out;
  PROCESS_INFORMATION pi{};
  const bool started = ::CreateProcessW(platform::NativePath(argv.at(0)).c_str(), command.data(), nullptr, nullptr,
                                        TRUE, 0, nullptr, nullptr, &si, &pi);
  ::CloseHandle(out);
  if (!started) return -1;
  ::CloseHandle(pi.hThread);
  const pid_t pid = static_cast<pid_t>(pi.dwProcessId);
  std::lock_guard lock(gKillableMu);
  gKillable[pid] = pi.hProcess;
  return pid;
}

void Kill(pid_t pid) {
  if (HANDLE h = killable(pid)) ::TerminateProcess(h, kKilledCode);
}

std::optional<Ended> Wait(pid_t pid, bool block) {
  HANDLE h = killable(pid);
  if (!h || ::WaitForSingleObject(h, block ? INFINITE : 0) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  ::GetExitCodeProcess(h, &code);
  ::CloseHandle(h);
  {
    std::lock_guard lock(gKillableMu);
    gKillable.erase(pid);
  }
  Ended e;
  e.killed = code == kKilledCode;
  if (!e.killed) e.exitCode = static_cast<int>(code);
  return e;
}

RunResult RunInConsole(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                       const std::function<bool()>& pressCtrlC) {
  TempDir dir;
  const std::string outPath = dir / "out", errPath = dir / "err";
  RunResult r;
  static std::atomic<int> serial{0};
  const std::wstring eventName = L"Local\\vxo-ctrl-c-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(serial++);
  HANDLE press = ::CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  if (!press) return r;
  wchar_t self[MAX_PATH];
  std::wstring host(self, ::GetModuleFileNameW(nullptr, self, MAX_PATH));
  host = host.substr(0, host.find_last_of(L"\\/") + 1) + L"vxo-console-host.exe";
  std::wstring command = vxo::testing::quoted(host) + L" " + vxo::testing::quoted(eventName) + L" " + vxo::testing::quoted(platform::NativePath(outPath)) + L" " +
                         vxo::testing::quoted(platform::NativePath(errPath));
  for (const auto& a : argv) command += L" " + vxo::testing::quoted(platform::NativePath(a));
  std::wstring block = environmentBlock(env);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CREATE_NO_WINDOW: a console of its own for the host; the program it starts attaches to it.
  if (!::CreateProcessW(host.c_str(), command.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &si, &pi)) {
    ::CloseHandle(press);
    return r;
  }
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  bool pressed = false;
  while (::WaitForSingleObject(pi.hProcess, 50) == WAIT_TIMEOUT) {
    if (std::chrono::steady_clock::now() >= giveUp) {
      ::TerminateProcess(pi.hProcess, 1);  // the host; the program ends with its console
      ::WaitForSingleObject(pi.hProcess, INFINITE);
      break;
    }
    if (!pressed && pressCtrlC && pressCtrlC()) pressed = ::SetEvent(press);
  }
  DWORD code = 0;
  if (::GetExitCodeProcess(pi.hProcess, &code)) r.exitCode = static_cast<int>(code);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  ::CloseHandle(press);
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  return r;
}

}  // namespace vxo::testing
