/*
 * Compares the running executable's hash with the published build's and, when they differ,
 * installs that build and starts it. Apply drives the steps in a fixed order: fetch the target,
 * hash the running file, install, relaunch, and restore the previous build if the relaunch fails.
 * Each step needs the result of those before it, so the first failure ends the run. No state is
 * kept between calls; the swap lives in the file system, at the executable's path and the ".old"
 * path that Install returns.
 */
#include "selfupdate/selfupdate.h"

#include "base/fmt.h"
#include "hashutil/hashutil.h"
#include "netclient/fetch.h"
#include "netclient/netclient.h"
#include "platform/process.h"

namespace vxo::selfupdate {

namespace {
const Error kOneFile("selfupdate: the updater's file list must contain exactly one file");

// The installed build would not start (`failed`): the previous one goes back to the path,
// so that the next start of the launcher finds a build that runs.
Error restoreAfter(netclient::Client& client, const std::string& exe, const std::string& old, const Error& failed) {
  if (auto back = Restore(exe, old); !back) {
    client.Log().Error("the updated launcher could not be started, and the previous build could not be put back",
                       "path", exe, "old", old, "error", failed, "restoreError", back.error());
    // This error wraps the restore failure and names the ".old" path, where the previous build was
    // kept; the start failure goes only to the log. PreviousBuildRestored is not attached, which
    // tells a caller this case from the one below.
    return Errorf("selfupdate: the updated launcher could not be started, AND could not restore the original "
                  "executable (at %s): %w",
                  old, back.error());
  }
  client.Log().Warn("the updated launcher could not be started; the previous build is back in place", "path", exe,
                    "error", failed);
  return Error::WithPayload(
      Sprintf("selfupdate: the updated launcher could not be started, so the previous build was put back: %s",
              failed.Message()),
      PreviousBuildRestored{}, failed);
}

}  // namespace

vxo::Result<Target> FetchTarget(const Context& ctx, netclient::Client& client,
                                const manifest::Manifest& launcherManifest, bool testChannel,
                                std::chrono::milliseconds jsonTimeout) {
  const manifest::Entry* entry = launcherManifest.UpdaterEntry();
  if (!entry) return Fail(Error("selfupdate: the manifest has no updater entry"));
  const manifest::Version* version = entry->Target(testChannel);
  if (!version) return Fail(Error("selfupdate: the updater entry has no released version"));
  auto list = netclient::FetchFileList(client, ctx, version->URL, jsonTimeout);
  if (!list) return Fail(Errorf("selfupdate: fetching the file list: %w", list.error()));
  // Signed is not enough: it must be this entry's list of this version, as for the game.
  if (auto mine = list->CheckFor(entry->Type, version->Name); !mine) {
    return Fail(Errorf("selfupdate: fetching the file list: %s: %w", version->URL, mine.error()));
  }
  // An empty list is refused just like one of two files ("got 2"), so front() below has an element
  // to read.
  if (list->Files.size() != 1) return Fail(Errorf("%w: got %d", kOneFile, list->Files.size()));
  return Target{.Version = version->Name, .File = list->Files.front()};
}

std::pair<Result, std::optional<Error>> Apply(const Context& ctx, netclient::Client& client,
                                              const manifest::Manifest& launcherManifest, bool testChannel,
                                              std::chrono::milliseconds jsonTimeout,
                                              const std::vector<std::string>& args,
                                              updater::Compression preferred) {
  auto target = FetchTarget(ctx, client, launcherManifest, testChannel, jsonTimeout);
  if (!target) return {{}, target.error()};
  auto current = CurrentExeHash(ctx);
  if (!current) return {{}, current.error()};
  // The hashes decide, not the version names: a rebuilt "4.1.0" with other bytes counts as
  // available, and so does an older build published again.
  Result r{.Applied = false, .Version = target->Version, .Available = target->NeedsUpdate(*current)};
  if (!r.Available) return {r, std::nullopt};
  auto exe = ExecutablePath();
  // From here on errors travel with `r`, so the caller still learns the version and that an update
  // was available.
  if (!exe) return {r, exe.error()};
  auto old = Install(ctx, client, *exe, *target, preferred);
  if (!old) return {r, old.error()};
  if (auto started = Relaunch(*exe, *old, args); !started) {
    return {r, restoreAfter(client, *exe, *old, started.error())};
  }
  // Set only once the new process has started, because the caller must exit when it sees this.
  r.Applied = true;
  return {r, std::nullopt};
}

vxo::Result<std::string> ExecutablePath() {
  auto exe = platform::ExecutablePath();
  if (!exe) return Fail(Errorf("selfupdate: locating the running executable: %w", exe.error()));
  auto resolved = platform::EvalSymlinks(*exe);
  // A path that cannot be resolved is used as it is, rather than failing the update.
  return resolved ? *resolved : *exe;
}

vxo::Result<std::string> CurrentExeHash(const Context& ctx) {
  auto exe = ExecutablePath();
  if (!exe) return Fail(exe);
  return hashutil::File(ctx, *exe);
}

std::vector<std::string> FilterSelfUpdateArgs(const std::vector<std::string>& args) {
  std::vector<std::string> kept;
  for (const std::string& a : args) {
    // The first flag must match whole and the second needs its "=", so "--NoSelfUpdate=false" and
    // a bare "--CleanupOld" are kept.
    if (a == "--NoSelfUpdate" || a.starts_with("--CleanupOld=")) continue;
    kept.push_back(a);
  }
  return kept;
}

}  // namespace vxo::selfupdate
