// For the tests: a stand-in for the programs the launcher starts.
//   standin --print TEXT [CODE]   writes TEXT (UTF-8) to standard output, exits with CODE
//   standin --print-utf16 TEXT    the same in UTF-16 with its byte-order mark
//   standin --sleep MS            sleeps, then exits with 0
// Anything else: the game. Beside its own executable it writes "<exe>.cwd" (its working
// folder, "/" separators), "<exe>.handle" (the file that the handle value in
// VXO_STANDIN_HANDLE leads to in this process, or "none") and last "<exe>.args" (each
// argument on a line of its own; one empty line for none); then it reads "behaviour"
// beside itself ("<seconds to pause> <exit code>"), pauses and exits with that code.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <string>

namespace {

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

void writeOut(const void* data, size_t size) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), data, static_cast<DWORD>(size), &written, nullptr);
}

// Written under another name first, so that a reader never sees half of it.
void writeFile(const std::wstring& path, const std::string& text) {
  const std::wstring tmp = path + L".tmp";
  {
    std::ofstream out(tmp.c_str(), std::ios::binary | std::ios::trunc);
    out << text;
  }
  ::MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::string slashes(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'\\') c = L'/';
  }
  return utf8(path);
}

// What the handle value of the launcher leads to here: nothing, unless it was inherited.
std::string handleTarget() {
  wchar_t value[32] = {};
  if (!::GetEnvironmentVariableW(L"VXO_STANDIN_HANDLE", value, 32)) return "none";
  HANDLE h = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::wcstoull(value, nullptr, 10)));
  DWORD flags = 0;
  if (!::GetHandleInformation(h, &flags)) return "none";
  wchar_t path[MAX_PATH * 4] = {};
  const DWORD n = ::GetFinalPathNameByHandleW(h, path, MAX_PATH * 4, FILE_NAME_NORMALIZED);
  if (n == 0 || n >= MAX_PATH * 4) return "a handle of another kind";
  return slashes(std::wstring(path, n));
}

int game(int argc, wchar_t** argv) {
  wchar_t self[MAX_PATH * 4] = {};
  const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  const std::wstring exe(self, n);
  const std::wstring folder = exe.substr(0, exe.find_last_of(L'\\') + 1);

  wchar_t cwd[MAX_PATH * 4] = {};
  const DWORD c = ::GetCurrentDirectoryW(MAX_PATH * 4, cwd);
  writeFile(exe + L".cwd", slashes(std::wstring(cwd, c)) + "\n");
  writeFile(exe + L".handle", handleTarget() + "\n");
  std::string args;
  for (int i = 1; i < argc; ++i) args += utf8(argv[i]) + "\n";
  writeFile(exe + L".args", argc > 1 ? args : "\n");

  int pause = 0, code = 0;
  std::ifstream behaviour((folder + L"behaviour").c_str());
  behaviour >> pause >> code;
  ::Sleep(static_cast<DWORD>(pause) * 1000);
  return code;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"--print" && argc > 2) {
    const std::string text = utf8(argv[2]);
    writeOut(text.data(), text.size());
    return argc > 3 ? ::_wtoi(argv[3]) : 0;
  }
  if (mode == L"--print-utf16" && argc > 2) {
    const std::wstring text = L"\xFEFF" + std::wstring(argv[2]);
    writeOut(text.data(), text.size() * sizeof(wchar_t));
    return 0;
  }
  if (mode == L"--sleep" && argc > 2) {
    ::Sleep(static_cast<DWORD>(::_wtoi(argv[2])));
    return 0;
  }
  return game(argc, argv);
}
