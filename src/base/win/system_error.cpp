// System errors on Windows: the codes of GetLastError(), each with its text and its kind
// (the C runtime's errno is errno_error.cpp's).
#include <windows.h>

#include "base/error.h"
#include "base/utf8.h"

namespace vxo {

FsError FsErrorFromWindowsCode(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return FsError::NotFound;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return FsError::Locked;  // 1224: another program maps the file
    case ERROR_ACCESS_DENIED: return FsError::Denied;
    case ERROR_WRITE_PROTECT: return FsError::ReadOnly;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return FsError::NoSpace;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return FsError::Exists;
    case ERROR_FILENAME_EXCED_RANGE: return FsError::NameTooLong;
    case ERROR_DIRECTORY: return FsError::NotFolder;               // "the directory name is invalid"
    case 336: return FsError::IsFolder;  // ERROR_DIRECTORY_NOT_SUPPORTED (not in mingw's headers)
    case ERROR_CANT_ACCESS_FILE:                                  // a reparse point where none may be
    case ERROR_CANT_RESOLVE_FILENAME: return FsError::Loop;
    default: return FsError::Other;
  }
}

namespace {

// The system's text of the code, without its line break and full stop; "error <code>"
// when it has none.
std::string windowsText(unsigned long code) {
  wchar_t* buf = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::u16string wide;
  if (n > 0 && buf) wide.assign(buf, buf + n);
  if (buf) ::LocalFree(buf);
  while (!wide.empty() && (wide.back() == u'\r' || wide.back() == u'\n' || wide.back() == u' ' || wide.back() == u'.')) {
    wide.pop_back();
  }
  if (wide.empty()) return "error " + std::to_string(code);
  return utf8::FromUTF16(wide);
}

}  // namespace

Error WindowsError(std::string_view what, unsigned long code) {
  std::string text(what);
  text += ": ";
  text += windowsText(code);
  return Error::WithPayload(std::move(text), SystemError{static_cast<int>(code), FsErrorFromWindowsCode(code)});
}

}  // namespace vxo
