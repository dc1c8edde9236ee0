// The console a windowed program was started from: attached on request, its standard
// streams pointed at it where the user did not redirect them.
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/desktop.h"

namespace vxo::platform {
namespace {

// The console's code page before this process set it to UTF-8 (0: not set). The
// console is the parent's, so its own page is put back when this process ends.
UINT savedOutputPage = 0;

void restoreOutputPage() {
  if (savedOutputPage != 0) ::SetConsoleOutputCP(savedOutputPage);
}

// Points `stream` at the console unless the standard handle `which` leads to a file or
// a pipe (the user's redirection, kept). A handle that is not set is the console's too:
// a windowed program starts without standard handles.
bool toConsole(DWORD which, std::FILE* stream) {
  HANDLE h = ::GetStdHandle(which);
  if (h != nullptr && h != INVALID_HANDLE_VALUE && isRedirected(FileTypeOf(reinterpret_cast<NativeHandle>(h)))) {
    return false;
  }
  if (!::_wfreopen(L"CONOUT$", L"w", stream)) return false;
  const intptr_t opened = ::_get_osfhandle(::_fileno(stream));
  if (opened != -1) ::SetStdHandle(which, reinterpret_cast<HANDLE>(opened));
  return true;
}

}  // namespace

FileType FileTypeOf(NativeHandle fd) {
  if (fd == kNoHandle || fd == 0) return FileType::Unknown;
  switch (::GetFileType(reinterpret_cast<HANDLE>(fd))) {
    case FILE_TYPE_DISK: return FileType::Disk;
    case FILE_TYPE_CHAR: return FileType::Char;
    case FILE_TYPE_PIPE: return FileType::Pipe;
    default: return FileType::Unknown;  // FILE_TYPE_UNKNOWN, also for a failed query
  }
}

bool AttachParentConsole() {
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return false;  // none, or attached already
  const bool out = toConsole(STD_OUTPUT_HANDLE, stdout);
  const bool err = toConsole(STD_ERROR_HANDLE, stderr);
  // The texts are UTF-8 (Russian among them): the console shows them as such.
  if ((out || err) && savedOutputPage == 0) {
    savedOutputPage = ::GetConsoleOutputCP();
    if (savedOutputPage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
      std::atexit(restoreOutputPage);
    } else {
      savedOutputPage = 0;
    }
  }
  return true;
}

}  // namespace vxo::platform
