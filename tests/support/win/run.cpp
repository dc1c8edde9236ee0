// Running a program for a test on Windows: CreateProcessW with a command line quoted as
// the C runtime splits it, the environment changed as asked, standard output and error
// in files of a temporary folder; also from a console of its own, to be sent Ctrl+C.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwctype>
#include <mutex>
#include <optional>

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

std::wstring commandLine(const std::vector<std::string>& argv) {
  std::wstring command;
  for (const auto& a : argv) command += (command.empty() ? L"" : L" ") + quoted(platform::NativePath(a));
  return command;
}

// Starts `argv` with these standard handles (inherited) and environment block; the
// process's information, or none.
std::optional<PROCESS_INFORMATION> start(const std::vector<std::string>& argv, HANDLE out, HANDLE err,
                                         std::wstring block, DWORD flags = 0) {
  std::wstring command = commandLine(argv);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(platform::NativePath(argv.at(0)).c_str(), command.data(), nullptr, nullptr, TRUE,
                        flags | CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &si, &pi)) {
    return std::nullopt;
  }
  return pi;
}

// Waits for the process (at most `ms`, then ends it) and closes its handles: its exit code.
int finish(const PROCESS_INFORMATION& pi, DWORD ms = INFINITE) {
  if (::WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0) {
    ::TerminateProcess(pi.hProcess, 1);
    ::WaitForSingleObject(pi.hProcess, INFINITE);
  }
  DWORD code = 0;
  const int exitCode = ::GetExitCodeProcess(pi.hProcess, &code) ? static_cast<int>(code) : -1;
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return exitCode;
}

// The processes StartKillable started, by pid: their handles stay open until KillNow,
// so that no other process takes the pid meanwhile.
std::mutex killableMu;
std::map<pid_t, HANDLE> killable;

}  // namespace

RunResult Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  TempDir dir;
  const std::string outPath = dir / "out", errPath = dir / "err";
  RunResult r;
  HANDLE out = inheritable(outPath), err = inheritable(errPath);
  auto pi = start(argv, out, err, environmentBlock(env));
  ::CloseHandle(out);
  ::CloseHandle(err);
  if (!pi) return r;
  r.exitCode = finish(*pi);
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  return r;
}

pid_t StartKillable(const std::vector<std::string>& argv, const std::string& output) {
  HANDLE out = inheritable(output);
  auto pi = start(argv, out, out, environmentBlock({}));
  ::CloseHandle(out);
  if (!pi) return -1;
  ::CloseHandle(pi->hThread);
  std::lock_guard lock(killableMu);
  killable[static_cast<pid_t>(pi->dwProcessId)] = pi->hProcess;
  return static_cast<pid_t>(pi->dwProcessId);
}

void KillNow(pid_t pid) {
  HANDLE h = nullptr;
  {
    std::lock_guard lock(killableMu);
    auto it = killable.find(pid);
    if (it == killable.end()) return;
    h = it->second;
    killable.erase(it);
  }
  ::TerminateProcess(h, 9);
  ::WaitForSingleObject(h, INFINITE);
  ::CloseHandle(h);
}

RunResult RunInConsole(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                       const std::function<bool()>& pressCtrlC) {
  TempDir dir;
  const std::string outPath = dir / "out", errPath = dir / "err";
  RunResult r;
  static std::atomic<int> serial{0};
  const std::string eventName =
      "Local\\vxo-ctrl-c-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(serial++);
  HANDLE press = ::CreateEventW(nullptr, TRUE, FALSE, platform::NativePath(eventName).c_str());
  if (!press) return r;
  wchar_t self[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring host(self, n);
  host = host.substr(0, host.find_last_of(L"\\/") + 1) + L"vxo-console-host.exe";
  std::vector<std::string> hostArgv = {platform::NativeText(host), eventName, outPath, errPath};
  hostArgv.insert(hostArgv.end(), argv.begin(), argv.end());
  // A console of its own for the host; the program it starts attaches to it.
  auto pi = start(hostArgv, nullptr, nullptr, environmentBlock(env), CREATE_NO_WINDOW);
  if (!pi) {
    ::CloseHandle(press);
    return r;
  }
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  bool pressed = false;
  while (::WaitForSingleObject(pi->hProcess, 50) == WAIT_TIMEOUT && std::chrono::steady_clock::now() < giveUp) {
    if (!pressed && pressCtrlC && pressCtrlC()) pressed = ::SetEvent(press);
  }
  r.exitCode = finish(*pi, 0);
  ::CloseHandle(press);
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  return r;
}

}  // namespace vxo::testing
