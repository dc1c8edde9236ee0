/*
 * Starts programs with fork and exec, their output going to files rather than pipes, so that a
 * child that writes much cannot block on a full pipe. Run also waits and reads the files back;
 * StartKillable returns at once, and its pid goes to Kill or straight to Wait, which reaps the
 * child. A program that cannot be executed shows as exit code 127.
 */
#include "support/run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "support/temp_dir.h"

extern char** environ;

namespace vxo::testing {

RunResult Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  TempDir dir;
  std::string outPath = dir / "out", errPath = dir / "err";
  pid_t pid = ::fork();
  if (pid == 0) {
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    // A program that fails may show a message box: never on the desktop of whoever runs
    // the tests, unless the test asks for a display.
    ::unsetenv("DISPLAY");
    for (const auto& [k, v] : env) {
      if (v.empty()) {
        ::unsetenv(k.c_str());
      } else {
        ::setenv(k.c_str(), v.c_str(), 1);
      }
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  RunResult r;
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  return r;
}

pid_t StartKillable(const std::vector<std::string>& argv, const std::string& output) {
  WriteFile(output, "");
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (!std::string_view(*e).starts_with("ASAN_OPTIONS=")) env.emplace_back(*e);
  }
  const char* asan = std::getenv("ASAN_OPTIONS");
  // An inherited "verbosity=1" becomes "verbosity=1:detect_leaks=0"; ours comes last to override
  // an earlier detect_leaks.
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
  std::vector<std::string> args = argv;
  // These point into `args` and `env`, which must not change from here on: growing a vector would
  // move its strings.
  std::vector<char*> cargv, envp;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const char* out = output.c_str();
  const pid_t pid = ::fork();
  if (pid == 0) {  // only async-signal-safe calls between fork and exec
    int fd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::execve(cargv[0], cargv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

void Kill(pid_t pid) {
  if (pid > 0) ::kill(pid, SIGKILL);  // never kill(-1)
}

std::optional<Ended> Wait(pid_t pid, bool block) {
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(pid, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
  }
  // With WNOHANG, 0 means still running; -1 means no such child, or one already waited for.
  if (r != pid) return std::nullopt;
  Ended e;
  // Another signal, such as SIGSEGV from a crash, leaves `killed` false and `exitCode` at -1.
  e.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (WIFEXITED(status)) e.exitCode = WEXITSTATUS(status);
  return e;
}

}  // namespace vxo::testing
