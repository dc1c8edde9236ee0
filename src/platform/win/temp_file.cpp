// Temporary files on Windows: every name opened relative to the folder's handle with
// FILE_OPEN_REPARSE_POINT, so a link at the file's name is never written through. The
// note lives in a named stream of the file ("<name>:vxostrel.note") where the volume
// keeps named streams (NTFS), as an extended attribute does on Linux: it moves with the
// file, goes with it, and is simply absent elsewhere (FAT, exFAT, Wine), where a kept part
// is still continued, only without its validator.
#include <windows.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "base/filepath.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/temp_file.h"
#include "platform/temp_folder.h"
#include "platform/win/relative.h"

namespace vxo::platform {
namespace {

using win::Entry;
using win::HandleOf;

constexpr std::wstring_view kNoteStream = L":vxostrel.note";
constexpr size_t kMaxNoteBytes = 4096;

// Opens (or makes) the file `name` in `folder` to be written. Whatever else is there (a
// folder, a link, a device) fails with its Windows code.
DWORD openKept(NativeHandle folder, const std::string& name, ACCESS_MASK access, Entry& e) {
  HANDLE dir = HandleOf(folder);
  const std::wstring dirReal = win::FinalPath(dir);
  DWORD code = win::OpenEntry(dir, dirReal, NativePath(name), access, FILE_OPEN_IF, 0, e);
  if (code == ERROR_ACCESS_DENIED) {  // a folder may refuse to be opened for writing: say what it is
    Entry there;
    if (win::OpenEntry(dir, dirReal, NativePath(name), 0, FILE_OPEN, 0, there) == 0 && there.Folder()) {
      code = win::kDirectoryNotSupported;
    }
  }
  if (code == 0 && e.Folder() && !e.Link()) code = win::kDirectoryNotSupported;
  if (code == 0 && (e.Link() || e.Reparse())) code = ERROR_CANT_ACCESS_FILE;  // never written through
  if (code == 0 && ::GetFileType(HandleOf(e.fd.get())) != FILE_TYPE_DISK) code = ERROR_INVALID_FUNCTION;
  return code;
}

// Clears the way for the next attempt at `name` (a folder only when empty).
void clear(const Folder& folder, const std::string& name) {
  if (auto removed = folder.Remove(name); !removed && IsFsError(removed.error(), FsError::IsFolder)) {
    (void)folder.RemoveFolder(name);
  }
}

DWORD seekEnd(HANDLE h) {
  LARGE_INTEGER zero{};
  return ::SetFilePointerEx(h, zero, nullptr, FILE_END) ? 0 : ::GetLastError();
}

// Whether the volume of the folder `dir` keeps named streams, asked once for each folder:
// the volume's flags come from its mount manager (under Wine a request to another
// process, and so is the volume's number), the folder's final path from the folder.
bool keepsNamedStreams(HANDLE dir) {
  static std::mutex mu;
  static std::map<std::wstring, bool, std::less<>> known;  // by the folder's final path
  const std::wstring path = win::FinalPath(dir);
  if (!path.empty()) {
    std::lock_guard lock(mu);
    if (auto it = known.find(path); it != known.end()) return it->second;
  }
  DWORD flags = 0;
  const bool keeps = ::GetVolumeInformationByHandleW(dir, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
                     (flags & FILE_NAMED_STREAMS) != 0;
  if (!path.empty()) {
    std::lock_guard lock(mu);
    known.emplace(path, keeps);
  }
  return keeps;
}

}  // namespace

Result<TempFile> TempFile::Reuse(const std::string& path, std::string name, Permissions permissions) {
  auto folder = FolderOf(path);
  if (!folder) {
    return Fail(WindowsError("open " + filepath::Join({filepath::Dir(path), name}),
                             static_cast<DWORD>(ErrnoOf(folder.error()))));
  }
  Entry e;
  if (DWORD code = openKept(folder->fd_.get(), name, GENERIC_WRITE, e)) {
    Error err = folder->fail("open", name, static_cast<int>(code));
    clear(*folder, name);
    return Fail(err);
  }
  FILE_END_OF_FILE_INFO empty{};  // emptied, as a new file
  if (!::SetFileInformationByHandle(HandleOf(e.fd.get()), FileEndOfFileInfo, &empty, sizeof empty)) {
    return Fail(folder->fail("truncate", name, static_cast<int>(::GetLastError())));
  }
  TempFile file(std::move(*folder), nullptr, filepath::Base(path), std::move(name), std::move(e.fd));
  if (auto set = file.SetPermissions(permissions); !set) return Fail(set);
  return file;
}

Result<TempFile> TempFile::Resume(const Folder& folder, std::string target, std::string name, Permissions) {
  Entry e;
  DWORD code = openKept(folder.fd_.get(), name, GENERIC_READ | GENERIC_WRITE, e);
  if (code == 0) code = seekEnd(HandleOf(e.fd.get()));  // writing goes on at its end
  if (code != 0) {
    Error failed = folder.fail("open", name, static_cast<int>(code));
    clear(folder, name);
    return Fail(failed);
  }
  TempFile file(std::nullopt, &folder, std::move(target), std::move(name), std::move(e.fd));
  file.kept_ = true;
  return file;
}

Result<void> TempFile::Truncate(int64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  HANDLE h = HandleOf(fd_.get());
  DWORD code = ::SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end) ? 0 : ::GetLastError();
  if (code == 0) code = seekEnd(h);  // the next write lands at the new end, not past it
  if (code != 0) return Fail(WindowsError("truncate " + Path(), code));
  return {};
}

Result<void> TempFile::ReadBack(const std::function<Result<void>(std::string_view)>& read) const {
  HANDLE h = HandleOf(fd_.get());
  std::string buf(1 << 20, '\0');
  Result<void> result;
  for (uint64_t at = 0;;) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD n = 0;
    if (!::ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &n, &where)) {
      const DWORD code = ::GetLastError();
      if (code != ERROR_HANDLE_EOF) result = Fail(WindowsError("read " + Path(), code));
      break;
    }
    if (n == 0) break;
    if (result = read(std::string_view(buf.data(), n)); !result) break;
    at += n;
  }
  // A read at an offset moves the file's position: back to the end, where writing goes on.
  (void)seekEnd(h);
  return result;
}

std::string TempFile::Note() const {
  HANDLE dir = HandleOf(folder_->fd_.get());
  if (!keepsNamedStreams(dir)) return "";
  OwnedFd stream;
  if (win::OpenAt(dir, NativePath(name_) + std::wstring(kNoteStream), GENERIC_READ, FILE_OPEN, FILE_NON_DIRECTORY_FILE,
                  stream) != 0) {
    return "";
  }
  std::string note(kMaxNoteBytes, '\0');
  DWORD n = 0;
  if (!::ReadFile(HandleOf(stream.get()), note.data(), static_cast<DWORD>(note.size()), &n, nullptr)) n = 0;
  note.resize(n);
  return note;
}

void TempFile::SetNote(std::string_view note) {
  HANDLE dir = HandleOf(folder_->fd_.get());
  if (!keepsNamedStreams(dir)) return;
  const std::wstring stream = NativePath(name_) + std::wstring(kNoteStream);
  OwnedFd fd;
  if (note.empty() || note.size() > kMaxNoteBytes) {
    if (win::OpenAt(dir, stream, DELETE, FILE_OPEN, FILE_NON_DIRECTORY_FILE, fd) == 0) {
      (void)win::DeleteByHandle(HandleOf(fd.get()));
    }
    return;
  }
  if (win::OpenAt(dir, stream, GENERIC_WRITE, FILE_OVERWRITE_IF, FILE_NON_DIRECTORY_FILE, fd) == 0) {
    (void)WriteAll(fd.get(), note);
  }
}

// Permissions change no access list on Windows (files take their folder's), and none of
// them makes a file read-only: nothing to do.
Result<void> TempFile::SetPermissions(Permissions) { return {}; }

Result<void> TempFile::Sync() {
  if (!::FlushFileBuffers(HandleOf(fd_.get()))) return Fail(WindowsError("sync " + Path(), ::GetLastError()));
  return {};
}

Result<void> TempFile::refuseOnce() {
  if (DWORD code = win::RenameAt(HandleOf(folder_->fd_.get()), NativePath(name_), NativePath(target_), false)) {
    return Fail(folder_->fail("rename", name_, static_cast<int>(code)));
  }
  return {};
}

Result<void> TempFile::syncFolder() {
  OwnedFd dir;
  DWORD code = win::OpenAt(HandleOf(folder_->fd_.get()), L"", GENERIC_WRITE, FILE_OPEN, FILE_DIRECTORY_FILE, dir);
  if (code == 0 && !::FlushFileBuffers(HandleOf(dir.get()))) code = ::GetLastError();
  // A file system that cannot flush a folder keeps its entries by itself.
  if (code != 0 && code != ERROR_INVALID_FUNCTION) return Fail(WindowsError("sync " + folder_->shown_, code));
  return {};
}

}  // namespace vxo::platform
