// The file operations on Windows, through the wide calls. Files are opened sharing read,
// write and delete, so that another program may go on using (and replacing) them.
#include <windows.h>

#include <algorithm>
#include <utility>

#include "base/filepath.h"
#include "base/fmt.h"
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

// ERROR_DIRECTORY_NOT_SUPPORTED, which mingw's headers lack: a folder where a file was meant.
constexpr DWORD kDirectoryNotSupported = 336;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Result<OwnedFd> open(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
  HANDLE h = ::CreateFileW(NativePath(path).c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(WindowsError("open " + path, ::GetLastError()));
  return OwnedFd(reinterpret_cast<NativeHandle>(h));
}

// Attributes of `path` without following a reparse point there; INVALID_FILE_ATTRIBUTES
// when nothing is there (or it cannot be asked).
DWORD attributesOf(const std::string& path) { return ::GetFileAttributesW(NativePath(path).c_str()); }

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
  // The standard information alone (size and folder), not GetFileInformationByHandle:
  // that one asks for the volume's serial number too, which under Wine is a request to
  // its mount manager in another process for every file.
  FILE_STANDARD_INFO info{};
  if (!::GetFileInformationByHandleEx(handleOf(fd), FileStandardInfo, &info, sizeof info)) {
    return Fail(WindowsError(opText("stat", shown), ::GetLastError()));
  }
  EntryKind kind = info.Directory                                  ? EntryKind::Folder
                   : ::GetFileType(handleOf(fd)) == FILE_TYPE_DISK ? EntryKind::File
                                                                   : EntryKind::Other;
  return FileInfo{kind, static_cast<uint64_t>(info.EndOfFile.QuadPart)};
}

bool Exists(const std::string& path) {
  // Opening follows a link, so that a dangling one is nothing, as on Linux.
  HANDLE h = ::CreateFileW(NativePath(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(h);
  return true;
}

Result<OwnedFd> OpenRead(const std::string& path) { return open(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL); }

Result<OwnedFd> OpenAppend(const std::string& path) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end. The reparse
  // point itself is opened, never what it names, and then refused.
  auto fd = open(path, FILE_APPEND_DATA | SYNCHRONIZE | FILE_READ_ATTRIBUTES, OPEN_ALWAYS,
                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
  if (!fd) return fd;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(handleOf(fd->get()), FileAttributeTagInfo, &tag, sizeof tag))
    return Fail(WindowsError("open " + path, ::GetLastError()));
  if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return Fail(WindowsError("open " + path, ERROR_CANT_ACCESS_FILE));
  return fd;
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

Result<size_t> ReadAt(NativeHandle fd, uint64_t offset, char* buf, size_t size, std::string_view shown) {
  const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  // On a handle opened without FILE_FLAG_OVERLAPPED the read is synchronous and starts at
  // the OVERLAPPED's offset (it moves the file pointer, which no caller relies on here).
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xffffffffu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!::ReadFile(handleOf(fd), buf, want, &got, &at)) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_HANDLE_EOF) return size_t{0};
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

Result<void> Rename(const std::string& from, const std::string& to) {
  if (!::MoveFileExW(NativePath(from).c_str(), NativePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return Fail(WindowsError("rename " + from + " " + to, ::GetLastError()));
  return {};
}

Result<void> Remove(const std::string& path) {
  const DWORD attributes = attributesOf(path);
  // A link to a folder is removed as a folder entry; a real folder is refused as on Linux.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return Fail(WindowsError("remove " + path, kDirectoryNotSupported));
    if (!::RemoveDirectoryW(NativePath(path).c_str())) return Fail(WindowsError("remove " + path, ::GetLastError()));
    return {};
  }
  if (!::DeleteFileW(NativePath(path).c_str())) return Fail(WindowsError("remove " + path, ::GetLastError()));
  return {};
}

// Folders take the permissions of the folder they are made in: the per-user folders that
// hold secrets are the user's alone already.
Result<void> MkdirAll(const std::string& dir, Permissions permissions) {
  const DWORD attributes = attributesOf(dir);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
    return Fail(WindowsError("mkdir " + dir, ERROR_DIRECTORY));
  }
  std::string parent = filepath::Dir(dir);
  if (parent != dir && parent != "." && !parent.empty() && parent.back() != '/' && parent.back() != '\\' &&
      parent.back() != ':') {
    if (auto r = MkdirAll(parent, permissions); !r) return r;
  }
  if (!::CreateDirectoryW(NativePath(dir).c_str(), nullptr)) {
    const DWORD code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS) return Fail(WindowsError("mkdir " + dir, code));
  }
  return {};
}

Result<std::string> ReadFile(const std::string& path) {
  auto fd = OpenRead(path);
  if (!fd) return Fail(fd);
  std::string data;
  char buf[65536];
  for (;;) {
    auto n = ReadSome(fd->get(), buf, sizeof buf, path);
    if (!n) return Fail(n);
    if (*n == 0) break;
    data.append(buf, *n);
  }
  return data;
}

namespace {
NativeHandle standard(DWORD which) {
  HANDLE h = ::GetStdHandle(which);
  return h == nullptr || h == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<NativeHandle>(h);
}
}  // namespace

NativeHandle StandardOutput() { return standard(STD_OUTPUT_HANDLE); }
NativeHandle StandardError() { return standard(STD_ERROR_HANDLE); }

Result<void> WriteAll(NativeHandle fd, std::string_view data) {
  if (fd == kNoHandle) return Fail(WindowsError("write", ERROR_INVALID_HANDLE));
  while (!data.empty()) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
    DWORD wrote = 0;
    if (!::WriteFile(handleOf(fd), data.data(), want, &wrote, nullptr)) return Fail(WindowsError("write", ::GetLastError()));
    data.remove_prefix(wrote);
  }
  return {};
}

Result<void> WriteFile(const std::string& path, std::string_view data, Permissions) {
  auto fd = open(path, GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  if (!fd) return Fail(fd);
  if (auto written = WriteAll(fd->get(), data); !written) return Fail(Errorf("write %s: %w", path, written.error()));
  return fd->Close();
}

Result<uint64_t> FreeSpace(const std::string& path) {
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(NativePath(path).c_str(), &available, nullptr, nullptr))
    return Fail(WindowsError("free space " + path, ::GetLastError()));
  return uint64_t{available.QuadPart};
}

}  // namespace vxo::platform
