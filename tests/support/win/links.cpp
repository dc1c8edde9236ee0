// Junctions through FSCTL_SET_REPARSE_POINT on an empty folder, symbolic links through
// CreateSymbolicLinkW; either is checked afterwards, since Wine reports success without
// making anything.
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <vector>

#include "base/utf8.h"
#include "support/links.h"

namespace vxo::testing {
namespace {

std::wstring wide(const std::string& s) {
  std::u16string w = utf8::ToUTF16(s);
  std::wstring out(w.begin(), w.end());
  for (wchar_t& c : out) {
    if (c == L'/') c = L'\\';
  }
  return out;
}

// The attributes are those of the link itself, not of its target, so a dangling link still counts.
bool isReparsePoint(const std::wstring& path) {
  const DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::string failed(const char* what, DWORD code) { return std::string(what) + ": error " + std::to_string(code); }

}  // namespace

bool MakeFolderLink(const std::string& target, const std::string& at, std::string& why) {
  const std::wstring link = wide(at), printed = wide(target), substitute = L"\\??\\" + printed;
  if (!::CreateDirectoryW(link.c_str(), nullptr)) return why = failed("CreateDirectoryW", ::GetLastError()), false;
  // Backup semantics are required to open a folder at all.
  HANDLE h = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return why = failed("CreateFileW", ::GetLastError()), false;
  // REPARSE_DATA_BUFFER of a mount point: tag, sizes, then both names, each ended by a NUL.
  const size_t subBytes = substitute.size() * 2, printBytes = printed.size() * 2;
  // For the target C:/a the printed name takes 8 bytes and the substitute 16, so pathBytes is 28
  // and buf 44. The length field then holds 36, and the four values after it are 0, 16, 18 and 8.
  const size_t pathBytes = subBytes + 2 + printBytes + 2;
  std::vector<unsigned char> buf(8 + 8 + pathBytes);
  auto put16 = [&](size_t at, size_t v) { buf[at] = v & 0xFF, buf[at + 1] = (v >> 8) & 0xFF; };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(buf.data(), &tag, 4);
  put16(4, 8 + pathBytes);
  put16(8, 0), put16(10, subBytes), put16(12, subBytes + 2), put16(14, printBytes);
  // The vector starts zeroed, so the two bytes skipped after each name are already its NUL.
  std::memcpy(buf.data() + 16, substitute.data(), subBytes);
  std::memcpy(buf.data() + 16 + subBytes + 2, printed.data(), printBytes);
  DWORD got = 0;
  const BOOL ok = ::DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buf.data(), static_cast<DWORD>(buf.size()), nullptr, 0,
                                    &got, nullptr);
  // Saved at once, since the calls that follow may overwrite the last error.
  const DWORD code = ::GetLastError();
  ::CloseHandle(h);
  // The folder made above is removed again on failure. Error 0 in the message means that the call
  // reported success but no reparse point appeared.
  if (!ok || !isReparsePoint(link)) {
    ::RemoveDirectoryW(link.c_str());
    return why = failed("FSCTL_SET_REPARSE_POINT (Wine keeps no reparse points)", ok ? 0 : code), false;
  }
  return true;
}

bool MakeSymlink(const std::string& target, const std::string& at, bool folder, std::string& why) {
  const std::wstring link = wide(at);
  // The second flag lets an account without the symlink privilege make links when Developer Mode
  // is on.
  const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (!::CreateSymbolicLinkW(link.c_str(), wide(target).c_str(), flags) || !isReparsePoint(link)) {
    return why = failed("CreateSymbolicLinkW (needs the right to make links; Wine makes none)", ::GetLastError()), false;
  }
  return true;
}

}  // namespace vxo::testing
