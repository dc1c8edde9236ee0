// vxo-console-host EVENT OUT ERR PROGRAM [ARG ...]: a console program for the tests
// (started with a console of its own) that runs PROGRAM with its standard output and
// error in the files OUT and ERR, types Ctrl+C in its console when the named event
// EVENT is set, and ends with PROGRAM's exit code (125: it could not be started).
#include <windows.h>

#include <string>

namespace {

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

HANDLE inheritable(const wchar_t* path) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return ::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) return 124;
  HANDLE press = ::OpenEventW(SYNCHRONIZE, FALSE, argv[1]);
  HANDLE out = inheritable(argv[2]), err = inheritable(argv[3]);
  std::wstring command;
  for (int i = 4; i < argc; ++i) command += (command.empty() ? L"" : L" ") + quoted(argv[i]);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  if (!press || !::CreateProcessW(argv[4], command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    return 125;
  }
  ::CloseHandle(out);
  ::CloseHandle(err);
  // Set after the start, so that the program does not inherit it: Ctrl+C is the
  // program's to take, not this host's.
  ::SetConsoleCtrlHandler(nullptr, TRUE);
  HANDLE both[] = {pi.hProcess, press};
  if (::WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  }
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 125;
  ::GetExitCodeProcess(pi.hProcess, &code);
  return static_cast<int>(code);
}
