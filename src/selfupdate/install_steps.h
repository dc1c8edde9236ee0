// The steps of Install that differ between the systems (in linux/install.cpp and
// win/install.cpp), called by its shared part (install.cpp).
#pragma once

#include <string>

#include "base/error.h"
#include "platform/files.h"

namespace vxo::netclient {
class Client;
}

namespace vxo::selfupdate {

// `path` created, or emptied, for writing: a program everyone may run. The error names
// the call.
[[nodiscard]] vxo::Result<platform::OwnedFd> CreateBuildFile(const std::string& path);
// The file's bytes reach the disk. The error names the call.
[[nodiscard]] vxo::Result<void> FlushBuildFile(platform::NativeHandle fd);
// The folder's entries of `path` reach the disk: a renamed build survives a power cut.
void SyncFolder(const std::string& path);

// Puts the checked build `fresh` in place of the running one at `exePath`, which is
// kept as `old` (nothing is there); the client's log says which way was taken. On
// failure the running build is at `exePath` (or the error says where it is).
[[nodiscard]] vxo::Result<void> Swap(netclient::Client& client, const std::string& exePath, const std::string& fresh,
                                     const std::string& old);

}  // namespace vxo::selfupdate
