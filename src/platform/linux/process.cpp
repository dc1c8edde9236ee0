/*
 * Reports a process's own arguments, paths and usable processors, and turns off its core dumps.
 * The functions share no state. Failures come back as errors naming the call, except in the
 * processor count, which falls back to another source.
 */
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/process.h"

namespace vxo::platform {

std::vector<std::string> Arguments(int argc, char** argv) {
  // With argc 0 both ends of the range are argv, giving an empty list.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

Result<std::string> ExecutablePath() {
  std::string buf(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) return Fail(ErrnoError("readlink /proc/self/exe", errno));
  // readlink writes no terminator; n alone marks the end.
  buf.resize(static_cast<size_t>(n));
  return buf;
}

Result<std::string> EvalSymlinks(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return Fail(ErrnoError("realpath " + path, errno));
  return std::string(resolved.get());
}

Result<std::string> WorkingDir() {
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  if (!cwd) return Fail(ErrnoError("getcwd", errno));
  return std::string(cwd.get());
}

int ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    // A process pinned to 2 of 16 processors gets 2 here.
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  unsigned hw = std::thread::hardware_concurrency();
  return hw > 0 ? static_cast<int>(hw) : 1;
}

Result<void> DisableCoreDumps() {
  struct rlimit core {};
  if (::getrlimit(RLIMIT_CORE, &core) != 0) return Fail(ErrnoError("getrlimit RLIMIT_CORE", errno));
  core.rlim_cur = 0;
  if (::setrlimit(RLIMIT_CORE, &core) != 0) return Fail(ErrnoError("setrlimit RLIMIT_CORE", errno));
  // The zero limit does not stop cores piped to a handler program; this flag does.
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return Fail(ErrnoError("prctl PR_SET_DUMPABLE", errno));
  return {};
}

}  // namespace vxo::platform
