// A reparse point (a symbolic link or a junction) counts as a link; following one asks
// the system for the final path of what it leads to.
#include <windows.h>
#include <shellapi.h>

#include "base/fmt.h"
#include "client_fs.h"
#include "platform/native_path.h"
#include "platform/process.h"

namespace vxo::publish {

// Windows builds argv in the process's code page, so the arguments are split again from the UTF-16
// command line and any Unicode file name gets through. Index 0, the program's name, is dropped on
// both routes; argv serves only when the split fails.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int n = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  if (!wide) return {argv + 1, argv + argc};
  std::vector<std::string> args;
  for (int i = 1; i < n; ++i) args.push_back(platform::NativeText(wide[i]));
  ::LocalFree(wide);
  return args;
}

Result<std::vector<std::string>> FolderNames(const std::string& dir) {
  WIN32_FIND_DATAW data;
  HANDLE h = ::FindFirstFileExW(platform::NativePath(dir + "/*").c_str(), FindExInfoBasic, &data,
                                FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return Fail(WindowsError("read folder " + dir, ::GetLastError()));
  std::vector<std::string> names;
  do {
    std::string name = platform::NativeText(data.cFileName);
    if (name != "." && name != "..") names.push_back(std::move(name));
  } while (::FindNextFileW(h, &data));
  // Read before FindClose, which may overwrite the thread's last error.
  const DWORD code = ::GetLastError();
  ::FindClose(h);
  // FindNextFileW returns false both at the end and on a failure; only this code tells them apart.
  // After a failure the names gathered so far are discarded, so a caller never takes a partial
  // list for the whole folder.
  if (code != ERROR_NO_MORE_FILES) return Fail(WindowsError("read folder " + dir, code));
  return names;
}

Result<EntryType> TypeAt(const std::string& path, bool follow, const std::string& what) {
  // An unresolvable path is queried as it stands: a link whose target is gone then still shows its
  // reparse attribute and comes out as Other, not as an error.
  const std::string at = follow ? RealPath(path).value_or(path) : path;
  const DWORD a = ::GetFileAttributesW(platform::NativePath(at).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return Fail(WindowsError(what, ::GetLastError()));
  // Tested before the directory bit because a junction carries both and would otherwise pass for a
  // Folder.
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) return follow ? EntryType::Other : EntryType::Link;
  if (a & FILE_ATTRIBUTE_DIRECTORY) return EntryType::Folder;
  if (a & FILE_ATTRIBUTE_DEVICE) return EntryType::Other;
  return EntryType::File;
}

Result<std::string> RealPath(const std::string& path) {
  auto real = platform::EvalSymlinks(path);
  if (!real) return Fail(Errorf("resolve %s: %w", path, real.error()));
  return real;
}

Error SystemFailure(const std::string& what, const Error& err) {
  if (const int code = ErrnoOf(err); code != 0) return WindowsError(what, static_cast<unsigned long>(code));
  return Errorf("%s: %w", what, err);
}

}  // namespace vxo::publish
