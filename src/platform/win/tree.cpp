// The walk beneath the client folder on Windows. Every name is opened relative to the
// folder handle it lies in (NtCreateFile with a RootDirectory, the counterpart of openat),
// one name at a time and with FILE_OPEN_REPARSE_POINT, so that the system never passes a
// junction or link on the way by itself. A reparse point met on the way is followed only
// to ask where it leads (the final path of what it names): beneath the root it is used,
// elsewhere it is refused before anything is read, written or made there. Names the
// system resolves although asked not to (a network share following its server's links,
// Wine's view of the host's links) are caught the same way, by their final path.
#include <windows.h>

#include <chrono>
#include <vector>

#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/native_path.h"
#include "platform/tree.h"
#include "platform/win/relative.h"

namespace vxo::platform {
namespace {

using win::Entry;
using win::HandleOf;

// What Tree::resolve opens: a folder (made when missing with kCreate), or a file to read.
constexpr int kFolder = 0, kRead = 1, kCreate = 2;
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;

bool isNotFound(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

std::vector<std::string> namesOf(std::string_view path) {
  std::vector<std::string> names;
  for (size_t start = 0; start <= path.size();) {
    size_t end = std::min(path.find('/', start), path.size());
    std::string name(path.substr(start, end - start));
    if (!name.empty() && name != ".") names.push_back(std::move(name));
    start = end + 1;
  }
  return names;
}

// The attributes of an open handle; 0 when they cannot be read.
DWORD attributesOf(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  return ::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) ? tag.FileAttributes : 0;
}

std::chrono::system_clock::time_point timeOf(LARGE_INTEGER t) {
  // 100-nanosecond ticks since 1601-01-01.
  constexpr int64_t kTicksTo1970 = 116444736000000000;
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(Ticks(t.QuadPart - kTicksTo1970)));
}

// The whole path opened at once from the root, accepted only when what it reached is
// plainly the entry of that path: no reparse point at its end, its final path the root's
// joined with its names (so no link on the way was passed), and a folder where one is
// asked for. Three calls instead of three a name; anything else is left to the walk name
// by name, which tells links, folders and missing names apart. The Windows error code,
// or ERROR_CANT_ACCESS_FILE when what was reached is not plainly that entry.
DWORD direct(HANDLE root, std::wstring_view rootReal, const std::vector<std::string>& names, bool read, OwnedFd& out) {
  std::wstring path;
  for (const std::string& name : names) path = path.empty() ? NativePath(name) : win::Child(path, NativePath(name));
  OwnedFd fd;
  const ACCESS_MASK access = (read ? GENERIC_READ : kFolderAccess) | FILE_READ_ATTRIBUTES;
  if (DWORD code = win::OpenAt(root, path, access, FILE_OPEN, FILE_OPEN_REPARSE_POINT, fd)) return code;
  const DWORD attributes = attributesOf(HandleOf(fd.get()));
  if (attributes == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return ERROR_CANT_ACCESS_FILE;
  if (!read && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_CANT_ACCESS_FILE;
  if (!win::SameName(win::FinalPath(HandleOf(fd.get())), win::Child(rootReal, path))) return ERROR_CANT_ACCESS_FILE;
  out = std::move(fd);
  return 0;
}

}  // namespace

Result<Tree> Tree::Open(const std::string& root) {
  HANDLE h = ::CreateFileW(NativePath(root).c_str(), kFolderAccess | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(WindowsError("open " + root, ::GetLastError()));
  OwnedFd owned(reinterpret_cast<NativeHandle>(h));
  if (!(attributesOf(h) & FILE_ATTRIBUTE_DIRECTORY)) return Fail(WindowsError("open " + root, ERROR_DIRECTORY));
  const std::wstring real = win::FinalPath(h);
  if (real.empty()) return Fail(WindowsError("realpath " + root, ::GetLastError()));
  return Tree(std::move(owned), root, NativeText(real));
}

// Name by name from the root. `flags`: kFolder or kRead, and kCreate for missing folders.
Result<OwnedFd> Tree::resolve(std::string_view pathIn, int flags, std::vector<std::string>* made) const {
  const std::string path = filepath::Clean(pathIn.empty() ? "." : pathIn);
  if (path == ".." || path.starts_with("../") || path.starts_with("/")) return Fail(outside(path));
  const std::wstring rootReal = NativePath(real_);
  const std::vector<std::string> names = namesOf(path);
  const bool read = (flags & kRead) != 0;
  HANDLE dir = HandleOf(fd_.get());
  std::wstring dirReal = rootReal;
  OwnedFd current;
  if (names.empty()) {
    if (DWORD code = win::OpenAt(dir, L"", read ? GENERIC_READ : kFolderAccess, FILE_OPEN, 0, current)) {
      return Fail(WindowsError("open " + root_, code));
    }
    return current;
  }
  OwnedFd whole;
  const DWORD tried = direct(dir, rootReal, names, read, whole);
  if (tried == 0) return whole;
  // A single name that is not there: the walk would say just that.
  if (names.size() == 1 && isNotFound(tried) && !(flags & kCreate)) {
    return Fail(WindowsError("open " + filepath::Join({root_, path}), tried));
  }
  std::string prefix;
  for (size_t i = 0; i < names.size(); ++i) {
    const bool file = read && i + 1 == names.size();
    prefix = prefix.empty() ? names[i] : prefix + "/" + names[i];
    const std::wstring name = NativePath(names[i]);
    const ACCESS_MASK access = file ? GENERIC_READ : kFolderAccess;
    Entry e;
    DWORD code = win::OpenEntry(dir, dirReal, name, access, FILE_OPEN, 0, e);
    if (isNotFound(code) && (flags & kCreate) && !file) {
      OwnedFd fresh;
      code = win::OpenAt(dir, name, kFolderAccess, FILE_CREATE, FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, fresh);
      if (code == 0 && made) made->push_back(prefix);
      if (code != 0 && code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) {
        return Fail(WindowsError("mkdir " + filepath::Join({root_, prefix}), code));
      }
      code = win::OpenEntry(dir, dirReal, name, access, FILE_OPEN, 0, e);
    }
    if (code != 0) return Fail(WindowsError("open " + filepath::Join({root_, path}), code));
    if (e.Reparse() || !e.itself) {
      if (e.itself) {  // not followed yet: only now, to learn where it leads
        OwnedFd followed;
        if (DWORD c = win::OpenAt(dir, name, access | FILE_READ_ATTRIBUTES, FILE_OPEN, 0, followed)) {
          return Fail(WindowsError("open " + filepath::Join({root_, path}), c));
        }
        e.real = win::FinalPath(HandleOf(followed.get()));
        e.attributes = attributesOf(HandleOf(followed.get()));
        e.fd = std::move(followed);
      }
      if (!win::Beneath(e.real, rootReal)) return Fail(outside(prefix));
    }
    if (!file && !e.Folder()) {
      Error cause = WindowsError("open " + filepath::Join({root_, read ? path : prefix}), ERROR_DIRECTORY);
      if (read) return Fail(cause);
      return Fail(Error::WithPayload(Sprintf("a file exists where the folder %s should be", prefix), NotAFolder{prefix},
                                     cause));
    }
    current = std::move(e.fd);
    dir = HandleOf(current.get());
    dirReal = std::move(e.real);
  }
  return current;
}

Result<Folder> Tree::walk(std::string_view dir, bool create, std::vector<std::string>* made) const {
  auto fd = resolve(dir, kFolder | (create ? kCreate : 0), made);
  if (!fd) return Fail(fd);
  std::string path = filepath::Clean(dir.empty() ? "." : dir);
  return Folder(std::move(*fd), path, filepath::Join({root_, path}));
}

Result<Folder> Tree::OpenFolder(std::string_view dir, bool create, std::vector<std::string>* made) const {
  return walk(dir, create, made);
}

Result<OwnedFd> Tree::OpenRead(std::string_view path) const { return resolve(path, kRead); }

Error Folder::fail(std::string_view op, std::string_view name, int errnum) const {
  return WindowsError(Sprintf("%s %s", op, filepath::Join({shown_, name})), static_cast<DWORD>(errnum));
}

namespace {

// The entry `name` of the folder `dir`, as OpenEntry opens it; the Windows error code.
DWORD entryOf(const OwnedFd& dir, std::string_view name, ACCESS_MASK access, Entry& e) {
  HANDLE h = HandleOf(dir.get());
  return win::OpenEntry(h, win::FinalPath(h), NativePath(name), access, FILE_OPEN, 0, e);
}

}  // namespace

Result<OwnedFd> Folder::CreateNew(std::string_view name, Permissions) const {
  // Permissions change no access list: a file takes its folder's, and the folders that
  // hold secrets are the user's alone already.
  OwnedFd fd;
  if (DWORD code = win::OpenAt(HandleOf(fd_.get()), NativePath(name), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_CREATE,
                               FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, fd)) {
    return Fail(fail("open", name, static_cast<int>(code)));
  }
  return fd;
}

Result<void> Folder::Rename(std::string_view from, std::string_view to) const {
  DWORD code = win::RenameAt(HandleOf(fd_.get()), NativePath(from), NativePath(to), true);
  if (code == 0) return {};
  // A folder at `to` refuses to be replaced with "access denied": say what it is.
  if (code == ERROR_ACCESS_DENIED) {
    if (auto kind = Kind(to); kind && *kind == EntryKind::Folder) code = win::kDirectoryNotSupported;
  }
  return Fail(fail("rename", from, static_cast<int>(code)));
}

Result<void> Folder::Remove(std::string_view name) const {
  Entry e;
  DWORD code = entryOf(fd_, name, DELETE, e);
  if (code == 0 && !e.itself) code = ERROR_CANT_ACCESS_FILE;  // would remove what the link names
  if (code == 0 && e.Folder() && !e.Reparse()) code = win::kDirectoryNotSupported;
  if (code == 0) code = win::DeleteByHandle(HandleOf(e.fd.get()));  // a link goes itself, never its target
  if (code != 0) return Fail(fail("remove", name, static_cast<int>(code)));
  return {};
}

Result<void> Folder::RemoveFolder(std::string_view name) const {
  Entry e;
  DWORD code = entryOf(fd_, name, DELETE, e);
  if (code == 0 && (!e.Folder() || e.Link())) code = ERROR_DIRECTORY;  // as rmdir of a link: not a folder
  if (code == 0) code = win::DeleteByHandle(HandleOf(e.fd.get()));
  if (code != 0) return Fail(fail("remove", name, static_cast<int>(code)));
  return {};
}

Result<EntryKind> Folder::Kind(std::string_view name) const {
  Entry e;
  if (DWORD code = entryOf(fd_, name, 0, e)) {
    if (isNotFound(code)) return EntryKind::Missing;
    return Fail(fail("stat", name, static_cast<int>(code)));
  }
  if (e.Link()) return EntryKind::Link;
  if (e.Folder()) return EntryKind::Folder;
  return ::GetFileType(HandleOf(e.fd.get())) == FILE_TYPE_DISK ? EntryKind::File : EntryKind::Other;
}

Result<std::chrono::system_clock::time_point> Folder::ModifiedAt(std::string_view name) const {
  Entry e;
  FILE_BASIC_INFO info{};
  DWORD code = entryOf(fd_, name, 0, e);
  if (code == 0 && !::GetFileInformationByHandleEx(HandleOf(e.fd.get()), FileBasicInfo, &info, sizeof info)) {
    code = ::GetLastError();
  }
  if (code != 0) return Fail(fail("stat", name, static_cast<int>(code)));
  return timeOf(info.LastWriteTime);
}

Result<void> Folder::MakeWritable(std::string_view name) const {
  Entry e;
  DWORD code = entryOf(fd_, name, FILE_WRITE_ATTRIBUTES, e);
  if (code == 0 && (e.Link() || e.Folder())) return {};  // a link's target is not ours to change
  FILE_BASIC_INFO info{};
  if (code == 0 && !::GetFileInformationByHandleEx(HandleOf(e.fd.get()), FileBasicInfo, &info, sizeof info)) {
    code = ::GetLastError();
  }
  if (code == 0 && (info.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
    FILE_BASIC_INFO change{};  // times of 0: left as they are
    change.FileAttributes = info.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
    if (change.FileAttributes == 0) change.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(HandleOf(e.fd.get()), FileBasicInfo, &change, sizeof change)) {
      code = ::GetLastError();
    }
  }
  if (code != 0) return Fail(fail("chmod", name, static_cast<int>(code)));
  return {};
}

Result<std::vector<std::string>> Folder::Names() const {
  // A handle of its own: the listing's position belongs to the handle.
  OwnedFd list;
  if (DWORD code = win::OpenAt(HandleOf(fd_.get()), L"", FILE_LIST_DIRECTORY, FILE_OPEN, FILE_DIRECTORY_FILE, list)) {
    return Fail(fail("open", ".", static_cast<int>(code)));
  }
  std::vector<std::string> names;
  std::vector<unsigned char> buf(64 * 1024);
  for (FILE_INFO_BY_HANDLE_CLASS cls = FileFullDirectoryRestartInfo;; cls = FileFullDirectoryInfo) {
    if (!::GetFileInformationByHandleEx(HandleOf(list.get()), cls, buf.data(), static_cast<DWORD>(buf.size()))) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_NO_MORE_FILES) break;
      return Fail(fail("list", ".", static_cast<int>(code)));
    }
    for (size_t at = 0;;) {
      const auto* e = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buf.data() + at);
      std::wstring n(e->FileName, e->FileNameLength / sizeof(wchar_t));
      if (n != L"." && n != L"..") names.push_back(NativeText(n));
      if (e->NextEntryOffset == 0) break;
      at += e->NextEntryOffset;
    }
  }
  return names;
}

// NTFS writes a folder's entries to its journal by itself; FlushFileBuffers on a handle
// of the folder opened for writing asks for them now. A file system that cannot flush a
// folder (ERROR_INVALID_FUNCTION) has nothing more to offer: nothing to do.
Result<void> Folder::Sync() const {
  OwnedFd dir;
  DWORD code = win::OpenAt(HandleOf(fd_.get()), L"", GENERIC_WRITE, FILE_OPEN, FILE_DIRECTORY_FILE, dir);
  if (code == 0 && !::FlushFileBuffers(HandleOf(dir.get()))) code = ::GetLastError();
  if (code != 0 && code != ERROR_INVALID_FUNCTION) return Fail(WindowsError("sync " + shown_, code));
  return {};
}

}  // namespace vxo::platform
