// Names relative to an open folder through NtCreateFile's RootDirectory: the folder is
// held, so a name is always looked up in it, whatever happens to the path that led there.
#include "platform/win/relative.h"

#include <winternl.h>

#include <vector>

namespace vxo::platform::win {
namespace {

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr FILE_INFORMATION_CLASS kFileRenameInformation = static_cast<FILE_INFORMATION_CLASS>(10);

// FILE_RENAME_INFORMATION, which winternl.h lacks.
struct RenameInformation {
  BOOLEAN replaceIfExists;
  HANDLE rootDirectory;
  ULONG fileNameLength;
  WCHAR fileName[1];
};

}  // namespace

DWORD OpenAt(HANDLE dir, std::wstring_view name, ACCESS_MASK access, ULONG disposition, ULONG options, OwnedFd& out) {
  if (name.size() > 32767) return ERROR_FILENAME_EXCED_RANGE;
  UNICODE_STRING text;
  text.Buffer = const_cast<PWSTR>(name.data());
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, dir, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE h = nullptr;
  const NTSTATUS status = ::NtCreateFile(&h, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                                         kShareAll, disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (!NT_SUCCESS(status)) return ::RtlNtStatusToDosError(status);
  out = OwnedFd(reinterpret_cast<NativeHandle>(h));
  return 0;
}

std::wstring FinalPath(HANDLE h) {
  // The object's own name: what the handle reached after every link on the way, with no
  // bound on its length (GetFinalPathNameByHandleW gives up on long paths under Wine).
  std::vector<unsigned char> buf(sizeof(OBJECT_NAME_INFORMATION) + 1024 * sizeof(wchar_t));
  for (int tries = 0; tries < 4; ++tries) {
    ULONG needed = 0;
    const NTSTATUS status =
        ::NtQueryObject(h, ObjectNameInformation, buf.data(), static_cast<ULONG>(buf.size()), &needed);
    if (NT_SUCCESS(status)) {
      const auto* info = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buf.data());
      std::wstring name(info->Name.Buffer, info->Name.Length / sizeof(wchar_t));
      while (name.size() > 1 && name.back() == L'\\') name.pop_back();  // a volume's root: "...Volume2\"
      return name;
    }
    if (needed <= buf.size()) return {};
    buf.resize(needed);
  }
  return {};
}

bool SameName(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

bool Beneath(std::wstring_view path, std::wstring_view root) {
  if (root.empty() || path.size() < root.size() || !SameName(path.substr(0, root.size()), root)) return false;
  return path.size() == root.size() || root.back() == L'\\' || path[root.size()] == L'\\';
}

std::wstring Child(std::wstring_view dir, std::wstring_view name) {
  std::wstring path(dir);
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  path += name;
  return path;
}

DWORD OpenEntry(HANDLE dir, std::wstring_view dirReal, std::wstring_view name, ACCESS_MASK access,
                ULONG disposition, ULONG options, Entry& out) {
  out = Entry{};
  if (DWORD code = OpenAt(dir, name, access | FILE_READ_ATTRIBUTES, disposition, options | FILE_OPEN_REPARSE_POINT,
                          out.fd)) {
    return code;
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(HandleOf(out.fd.get()), FileAttributeTagInfo, &tag, sizeof tag)) {
    return ::GetLastError();
  }
  out.attributes = tag.FileAttributes;
  out.tag = out.Reparse() ? tag.ReparseTag : 0;
  out.real = FinalPath(HandleOf(out.fd.get()));
  // Opened without following, the entry's final path is its folder's and its own name.
  out.itself = !out.real.empty() && SameName(out.real, name.empty() ? std::wstring(dirReal) : Child(dirReal, name));
  return 0;
}

DWORD RenameAt(HANDLE dir, std::wstring_view from, std::wstring_view to, bool replace) {
  Entry source;
  if (DWORD code = OpenEntry(dir, FinalPath(dir), from, DELETE, FILE_OPEN, 0, source)) return code;
  if (!source.itself) return ERROR_CANT_ACCESS_FILE;  // the rename would move what the link names
  std::vector<unsigned char> buf(sizeof(RenameInformation) + to.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<RenameInformation*>(buf.data());
  info->replaceIfExists = replace ? TRUE : FALSE;
  info->rootDirectory = dir;  // `to` is a name in this folder
  info->fileNameLength = static_cast<ULONG>(to.size() * sizeof(wchar_t));
  std::copy(to.begin(), to.end(), info->fileName);
  IO_STATUS_BLOCK io{};
  const NTSTATUS status = ::NtSetInformationFile(HandleOf(source.fd.get()), &io, info, static_cast<ULONG>(buf.size()),
                                                 kFileRenameInformation);
  return NT_SUCCESS(status) ? 0 : ::RtlNtStatusToDosError(status);
}

DWORD DeleteByHandle(HANDLE h) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  return ::SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) ? 0 : ::GetLastError();
}

}  // namespace vxo::platform::win
