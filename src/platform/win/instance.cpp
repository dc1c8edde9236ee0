// One windowed launcher per client folder on Windows: a named mutex in the session's
// namespace. It is never waited on; that it exists is the lock, and it goes away with
// the last handle, also when the process dies.
#include <windows.h>

#include "base/utf8.h"
#include "platform/instance.h"

namespace vxo::platform {

void Instance::Release() {
  if (fd_ != kNoHandle) {
    ::CloseHandle(reinterpret_cast<HANDLE>(fd_));
    fd_ = kNoHandle;
  }
}

Claim ClaimSingleInstance(std::string_view launchPath) {
  Claim claim;
  const std::string name = mutexNameFor(launchPath);
  const std::u16string wide = utf8::ToUTF16(name);
  HANDLE h = ::CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t*>(wide.c_str()));
  const DWORD code = ::GetLastError();
  if (h == nullptr) {
    claim.error = WindowsError("CreateMutexW " + name, code);
    return claim;
  }
  if (code == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(h);
    claim.proceed = false;
    return claim;
  }
  claim.instance.emplace(reinterpret_cast<NativeHandle>(h));
  return claim;
}

}  // namespace vxo::platform
