// Putting a downloaded build in place of the running executable on Windows. A running
// program's file may be renamed, but its name can be neither replaced nor deleted while
// it runs (the system keeps the image it maps from it), and a second name given to it
// by a hard link could not be removed again until it ends: no hard link here.
//
// Where the volume renames with POSIX semantics (NTFS from Windows 10 1809), the new
// build is tried over the running one's name in one step, after a copy of the running
// build is kept as ".old"; the running program keeps its file without a name until it
// ends. Where that is refused or not offered (older systems, FAT, Wine), the running
// build is renamed to ".old" and the new one renamed into its place right after: for
// the moment between the two renames the path holds nothing, and ".old" the complete
// running build (Install puts it back when it finds it so). Every rename is written
// through to the disk before it returns.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "base/fmt.h"
#include "netclient/netclient.h"
#include "platform/native_path.h"
#include "selfupdate/install_steps.h"
#include "selfupdate/swap_faults.h"

namespace vxo::selfupdate {

namespace {

std::atomic<int> keepFault{0}, installFault{0};

// FileRenameInfoEx (Windows 10 1709 and later), which mingw's headers declare only for a
// newer _WIN32_WINNT than the build's.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

struct Closer {
  void operator()(HANDLE h) const { ::CloseHandle(h); }
};

std::wstring fullPath(const std::string& path) {
  const std::wstring native = platform::NativePath(path);
  std::wstring full(32768, L'\0');
  const DWORD n = ::GetFullPathNameW(native.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n == 0 || n >= full.size()) return native;
  full.resize(n);
  return full;
}

// 0, or the Windows error of renaming `from` onto `to` with POSIX semantics: a name in
// use is replaced all the same, its open handles going on with the file.
DWORD posixRename(const std::string& from, const std::string& to) {
  std::unique_ptr<void, Closer> file(::CreateFileW(platform::NativePath(from).c_str(), DELETE | SYNCHRONIZE,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    (void)file.release();
    return ::GetLastError();
  }
  const std::wstring target = fullPath(to);
  const size_t nameBytes = target.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(info->FileName, target.data(), nameBytes);
  if (!::SetFileInformationByHandle(file.get(), kFileRenameInfoEx, info, static_cast<DWORD>(buffer.size()))) {
    return ::GetLastError();
  }
  (void)::FlushFileBuffers(file.get());
  return 0;
}

// The running build's name replaced by the new build in one step, a copy of the
// running build kept first: 0, or the Windows error that refused it.
DWORD replaceRunning(const std::string& exePath, const std::string& fresh, const std::string& old) {
  const int fault = keepFault.load();
  if (fault == 0 && posixRename(fresh, fresh) != 0) return ERROR_NOT_SUPPORTED;  // the volume offers no such rename
  if (!::CopyFileW(platform::NativePath(exePath).c_str(), platform::NativePath(old).c_str(), FALSE)) {
    return ::GetLastError();
  }
  if (fault > 0) return static_cast<DWORD>(fault);
  if (fault == testing::kKeepWorks) {
    return ::MoveFileExW(platform::NativePath(fresh).c_str(), platform::NativePath(exePath).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : ::GetLastError();
  }
  return posixRename(fresh, exePath);
}

// The new build onto the executable's path, replacing what is there.
vxo::Result<void> putInPlace(const std::string& fresh, const std::string& exePath) {
  if (const int fault = installFault.load()) {
    return Fail(WindowsError("rename", static_cast<unsigned long>(fault)));
  }
  return platform::Rename(fresh, exePath);
}

}  // namespace

// Shared for reading and deletion while it is written, as the files of the launcher are.
vxo::Result<platform::OwnedFd> CreateBuildFile(const std::string& path) {
  HANDLE h = ::CreateFileW(platform::NativePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(WindowsError("open", ::GetLastError()));
  return platform::OwnedFd(reinterpret_cast<platform::NativeHandle>(h));
}

vxo::Result<void> FlushBuildFile(platform::NativeHandle fd) {
  if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(fd))) return Fail(WindowsError("FlushFileBuffers", ::GetLastError()));
  return {};
}

// The renames here are written through (MOVEFILE_WRITE_THROUGH): nothing is left to flush.
void SyncFolder(const std::string&) {}

vxo::Result<void> Swap(netclient::Client& client, const std::string& exePath, const std::string& fresh,
                       const std::string& old) {
  if (const DWORD err = replaceRunning(exePath, fresh, old); err == 0) {
    client.Log().Info("swapped in the new launcher build", "path", exePath, "swap", "replace");
    return {};
  } else if (err != ERROR_NOT_SUPPORTED) {
    client.Log().Info("the running build could not be replaced in one step; renaming it aside instead", "path",
                      exePath, "error", WindowsError("replace", err));
  }
  // The running build goes aside (over a copy the step above may have left), and the new
  // one takes its name right after.
  if (auto moved = platform::Rename(exePath, old); !moved) {
    (void)platform::Remove(fresh);
    (void)platform::Remove(old);
    return Fail(Errorf("selfupdate: could not move the running executable aside: %w", moved.error()));
  }
  if (auto moved = putInPlace(fresh, exePath); !moved) {
    // Nothing is at the path now: the running build goes back. The new file stays.
    if (auto back = platform::Rename(old, exePath); !back) {
      return Fail(Errorf("selfupdate: could not install the update, AND could not restore the original executable "
                         "(at %s): %w",
                         old, back.error()));
    }
    return Fail(Errorf("selfupdate: could not install the downloaded executable: %w", moved.error()));
  }
  client.Log().Info("swapped in the new launcher build", "path", exePath, "swap", "rename");
  return {};
}

namespace testing {

void FailSwap(int keepError, int installError) {
  keepFault = keepError;
  installFault = installError;
}

}  // namespace testing

}  // namespace vxo::selfupdate
