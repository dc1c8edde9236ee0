// Starting the installed build in place of this process.
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

#include "base/filepath.h"
#include "base/fmt.h"
#include "selfupdate/selfupdate.h"

extern char** environ;

namespace vxo::selfupdate {

vxo::Result<void> Relaunch(const std::string& exePath, const std::string& oldPath,
                           const std::vector<std::string>& args) {
  std::vector<std::string> argv = {exePath};
  for (std::string& a : FilterSelfUpdateArgs(args)) argv.push_back(std::move(a));
  argv.push_back("--NoSelfUpdate");
  if (!oldPath.empty()) argv.push_back("--CleanupOld=" + oldPath);
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the standard streams go to the new build: the connections and files of this
  // process are not its to hold.
  int rc = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (rc == 0) rc = posix_spawn_file_actions_addchdir_np(&actions, filepath::Dir(exePath).c_str());
  pid_t pid = 0;
  if (rc == 0) rc = ::posix_spawn(&pid, exePath.c_str(), &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Fail(Errorf("selfupdate: starting the updated launcher: %w", ErrnoError("posix_spawn", rc)));
  return {};
}

}  // namespace vxo::selfupdate
