// The file operations on Windows that the portable modules reach so far: opening for
// reading, reading and closing, through the wide calls. Files are opened sharing read,
// write and delete, so that another program may go on using (and replacing) them.
#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/files.h"
#include "platform/native_path.h"

namespace vxo::platform {
namespace {

std::string opText(std::string_view op, std::string_view shown) {
  std::string text(op);
  if (!shown.empty()) text.append(" ").append(shown);
  return text;
}

HANDLE handleOf(NativeHandle fd) { return reinterpret_cast<HANDLE>(fd); }

}  // namespace

OwnedFd& OwnedFd::operator=(OwnedFd&& o) noexcept {
  if (this != &o) {
    if (fd_ != kNoHandle) ::CloseHandle(handleOf(fd_));
    fd_ = std::exchange(o.fd_, kNoHandle);
  }
  return *this;
}

OwnedFd::~OwnedFd() {
  if (fd_ != kNoHandle) ::CloseHandle(handleOf(fd_));
}

Result<void> OwnedFd::Close() {
  if (fd_ == kNoHandle) return {};
  return CloseFd(std::exchange(fd_, kNoHandle));
}

Result<FileInfo> Inspect(NativeHandle fd, std::string_view shown) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handleOf(fd), &info)) return Fail(WindowsError(opText("stat", shown), ::GetLastError()));
  EntryKind kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder
                   : ::GetFileType(handleOf(fd)) == FILE_TYPE_DISK   ? EntryKind::File
                                                                     : EntryKind::Other;
  return FileInfo{kind, (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow};
}

Result<OwnedFd> OpenRead(const std::string& path) {
  HANDLE h = ::CreateFileW(NativePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(WindowsError("open " + path, ::GetLastError()));
  return OwnedFd(reinterpret_cast<NativeHandle>(h));
}

Result<size_t> ReadSome(NativeHandle fd, char* buf, size_t size, std::string_view shown) {
  // One call reads at most what a DWORD counts.
  const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  DWORD got = 0;
  if (!::ReadFile(handleOf(fd), buf, want, &got, nullptr)) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return size_t{0};  // the end, as on Linux
    return Fail(WindowsError(opText("read", shown), code));
  }
  return size_t{got};
}

// Windows reads ahead by itself; FILE_FLAG_SEQUENTIAL_SCAN would have to be given when
// the file is opened.
void AdviseSequential(NativeHandle) {}

Result<void> CloseFd(NativeHandle fd, std::string_view shown) {
  if (!::CloseHandle(handleOf(fd))) return Fail(WindowsError(opText("close", shown), ::GetLastError()));
  return {};
}

}  // namespace vxo::platform
