// Inside the Windows platform layer: names opened relative to an open folder (the
// system's counterpart of openat), and what an opened name turned out to be.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/files.h"

namespace vxo::platform::win {

inline HANDLE HandleOf(NativeHandle fd) { return reinterpret_cast<HANDLE>(fd); }

// Opens `name` (one name, or "" for the folder itself) relative to the folder `dir`,
// shared for reading, writing and deleting; `options` are NtCreateFile's. The Windows
// error code, 0 on success.
DWORD OpenAt(HANDLE dir, std::wstring_view name, ACCESS_MASK access, ULONG disposition, ULONG options, OwnedFd& out);

// The path of what the handle reached, with the volume's device name
// ("\Device\HarddiskVolume2\x"), or "" when the system does not tell.
std::wstring FinalPath(HANDLE h);

// Whether two names are the same to the file system (ordinal, case ignored).
bool SameName(std::wstring_view a, std::wstring_view b);
// Whether `path` is `root` or lies beneath it (both final paths).
bool Beneath(std::wstring_view path, std::wstring_view root);
// `dir` joined with one name.
std::wstring Child(std::wstring_view dir, std::wstring_view name);

// A name opened in a folder, without following a link at that name.
struct Entry {
  OwnedFd fd;
  DWORD attributes = 0;
  DWORD tag = 0;        // the reparse point's tag, when it is one
  std::wstring real;    // the final path of what was opened
  // False when the system resolved a link at the name itself even so: a network share
  // following its server's links, or a system that keeps no reparse points (Wine shows
  // the host's links that way). What was opened is then not the entry of that name.
  bool itself = true;

  bool Reparse() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
  bool Folder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  // A link of some kind: a junction, a symbolic link, or a name the system resolved.
  bool Link() const { return !itself || (Reparse() && IsReparseTagNameSurrogate(tag)); }
};

// Opens `name` in the folder `dir` (whose final path is `dirReal`) with
// FILE_OPEN_REPARSE_POINT and tells what it is. The Windows error code, 0 on success.
DWORD OpenEntry(HANDLE dir, std::wstring_view dirReal, std::wstring_view name, ACCESS_MASK access,
                ULONG disposition, ULONG options, Entry& out);

// Renames the entry `from` of the folder `dir` to `to` in the same folder, replacing a
// file or link there when `replace` (a link there is replaced, never followed). A link at
// `from` that the system resolved itself is refused (ERROR_CANT_ACCESS_FILE).
DWORD RenameAt(HANDLE dir, std::wstring_view from, std::wstring_view to, bool replace);

// Marks an open handle's file for deletion.
DWORD DeleteByHandle(HANDLE h);

// ERROR_DIRECTORY_NOT_SUPPORTED, which mingw's headers lack: a folder where a file was meant.
inline constexpr DWORD kDirectoryNotSupported = 336;

}  // namespace vxo::platform::win
