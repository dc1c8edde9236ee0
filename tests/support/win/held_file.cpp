/*
 * Holds an existing file open without sharing, so other opens of it fail until Release.
 */
#include <windows.h>

#include "platform/native_path.h"
#include "support/held_file.h"

namespace vxo::testing {

const bool HeldFile::kBlocksReplacing = true;

HeldFile::HeldFile(const std::string& path) {
  HANDLE h = ::CreateFileW(platform::NativePath(path).c_str(), GENERIC_READ, 0 /* no sharing */, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) handle_ = reinterpret_cast<intptr_t>(h);
}

void HeldFile::Release() {
  // -1 marks "nothing held", so a repeated Release closes nothing twice.
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

}  // namespace vxo::testing
