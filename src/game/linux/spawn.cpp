// Starting programs with posix_spawn and reaping them on a task of their own.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "base/fmt.h"
#include "game/spawn.h"
#include "platform/files.h"

extern char** environ;

namespace vxo::game {

// The final state of the process, handed over by the task that waits for it.
struct Launch::Waiter {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::optional<int> exitCode;  // nothing when waiting failed
};

namespace {

// Whether the file is a Windows program ("MZ" header).
bool isWindowsProgram(const std::string& path) {
  char magic[2] = {};
  auto fd = platform::OpenRead(path);
  if (!fd) return false;
  auto n = platform::ReadSome(fd->get(), magic, 2);
  return n && *n == 2 && magic[0] == 'M' && magic[1] == 'Z';
}

// A process ended by a signal reports 128 + the signal, as shells do.
int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

Result<Launch> startProcess(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
  std::vector<std::string> argv;
  bool viaWine = isWindowsProgram(program);
  if (viaWine) argv.push_back("wine");
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  // The program gets the standard streams and nothing else of the launcher's (its
  // connections to the services, its files): every other descriptor is closed in the
  // child before the program runs, whatever its close-on-exec flag and whichever task
  // opened it meanwhile.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int rc = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (rc == 0) rc = posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  if (rc == 0) {
    rc = viaWine ? ::posix_spawnp(&pid, "wine", &actions, nullptr, cargv.data(), environ)
                 : ::posix_spawn(&pid, program.c_str(), &actions, nullptr, cargv.data(), environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Fail(ErrnoError(viaWine ? "start " + program + " through wine" : "start " + program, rc));

  Launch l;
  l.PID = pid;
  l.waiter_ = std::make_shared<Launch::Waiter>();
  // Reaps the process whenever it ends; may outlive every Launch that shares the state.
  std::thread([w = l.waiter_, pid] {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    std::lock_guard lock(w->mu);
    if (r == pid) w->exitCode = exitCodeOf(status);
    w->done = true;
    w->cv.notify_all();
  }).detach();
  return l;
}

Launch::Settled Launch::Settle(std::chrono::milliseconds limit) const {
  if (!waiter_) return {};
  std::unique_lock lock(waiter_->mu);
  if (!waiter_->cv.wait_for(lock, limit, [&] { return waiter_->done; }) || !waiter_->exitCode) return {};
  return {*waiter_->exitCode, true};
}

}  // namespace vxo::game
