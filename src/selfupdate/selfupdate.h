// The launcher replacing its own executable with a newer published build: the build is
// the one file of the "updater" entry's list in the launcher's own manifest. The new
// build is downloaded next to the running one, checked, swapped in, and started with
// the same arguments; the old one is deleted by the new process.
#pragma once

#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "manifest/manifest.h"
#include "updater/source_choice.h"

namespace vxo::netclient {
class Client;
}

namespace vxo::selfupdate {

// The published build.
struct Target {
  std::string Version;
  manifest::File File;

  // Whether the running executable, of SHA-512 `currentHash`, is another build.
  bool NeedsUpdate(std::string_view currentHash) const { return !File.MatchesHash(currentHash); }
};

// The payload of Apply's error when the installed build would not start and the
// previous one is back at the executable's path: nothing was installed after all.
struct PreviousBuildRestored {};

struct Result {
  bool Applied = false;    // the new build is in place and started: this process must exit
  std::string Version;     // the published version's name; empty when it could not be learnt
  bool Available = false;  // the published build differs from the running one
};

// The updater entry's build (the test one with `testChannel` when published). Errors
// start with "selfupdate: ".
[[nodiscard]] vxo::Result<Target> FetchTarget(const Context& ctx, netclient::Client& client,
                                              const manifest::Manifest& launcherManifest, bool testChannel,
                                              std::chrono::milliseconds jsonTimeout);

// Fetches the target and, when the running build differs, installs and starts it; when
// the installed build will not start, the previous one is put back (the error then
// carries PreviousBuildRestored). The error comes with what was learnt up to it.
std::pair<Result, std::optional<Error>> Apply(const Context& ctx, netclient::Client& client,
                                              const manifest::Manifest& launcherManifest, bool testChannel,
                                              std::chrono::milliseconds jsonTimeout,
                                              const std::vector<std::string>& args,
                                              updater::Compression preferred = updater::Compression::Zstd);

// The running executable with symbolic links resolved.
[[nodiscard]] vxo::Result<std::string> ExecutablePath();
// The SHA-512 text of the running executable.
[[nodiscard]] vxo::Result<std::string> CurrentExeHash(const Context& ctx);

// Downloads the target next to `exePath` (".new"), checks its size, its SHA-512 and that
// it is a program this machine starts, keeps the running build as ".old" and puts the
// new one in its place. On Linux that is one rename: at every moment `exePath` holds a
// complete build (where the file system has no hard links, the running build is
// renamed to ".old" first). On Windows, where a running program's name cannot be
// replaced, the running build is renamed to ".old" and the new one follows it at once
// (see win/install.cpp). The client's log says which way was taken. A build found at
// ".old" with nothing at `exePath` (an install cut short between those renames) is put
// back first. Returns the ".old" path. Of the target's sources, only the first in the
// order of choice (SourcesInOrder with `preferred`) is used.
[[nodiscard]] vxo::Result<std::string> Install(const Context& ctx, netclient::Client& client,
                                               const std::string& exePath, const Target& target,
                                               updater::Compression preferred = updater::Compression::Zstd);
// Puts the build kept at `oldPath` back at `exePath`, in place of what is there.
[[nodiscard]] vxo::Result<void> Restore(const std::string& exePath, const std::string& oldPath);

// `args` without "--NoSelfUpdate" and "--CleanupOld=..." (they never pile up).
std::vector<std::string> FilterSelfUpdateArgs(const std::vector<std::string>& args);
// Starts `exePath` in its folder with `args` (filtered), then "--NoSelfUpdate" and, when
// `oldPath` is not empty, "--CleanupOld=<oldPath>"; does not wait for it.
[[nodiscard]] vxo::Result<void> Relaunch(const std::string& exePath, const std::string& oldPath,
                                         const std::vector<std::string>& args);

// Deletes `path` (nothing when empty), trying up to 10 times 200 ms apart; gives up
// silently.
void CleanupOld(const std::string& path);

}  // namespace vxo::selfupdate
