// Runs a program for a test and collects its exit status and output.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vxo::testing {

struct RunResult {
  int exitCode = -1;  // -1 when it ended by a signal
  int signal = 0;
  std::string out, err;
};

// Runs `argv` (argv[0] is the program's path) with these environment variables set
// (an empty value removes the variable) and waits for it. DISPLAY is removed unless
// `env` sets it.
RunResult Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});

// Starts `argv` to be killed at some moment: with this process's environment, leak
// reports off (a killed process has none worth reading), its standard output and error
// in the file `output` (emptied first, so that nothing of an earlier run is read as
// this one's). Does not wait. The child's pid, or -1.
pid_t StartKillable(const std::vector<std::string>& argv, const std::string& output);

// How a process of StartKillable ended.
struct Ended {
  bool killed = false;  // by Kill
  int exitCode = -1;    // when it ended by itself
};

// Ends a process of StartKillable at once, wherever it is: SIGKILL on Linux,
// TerminateProcess on Windows. Until it is waited for, its pid is not reused.
void Kill(pid_t pid);

// Waits for a process of StartKillable to end (once); without `block`, nothing while it
// still runs.
std::optional<Ended> Wait(pid_t pid, bool block = true);

#ifdef _WIN32
// Runs `argv` as Run does, from a console program that has a console of its own
// (vxo-console-host, beside this test program), and types Ctrl+C in that console once
// `pressCtrlC`, asked a few times a second, says so. Gives up (and ends the programs)
// after two minutes.
RunResult RunInConsole(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                       const std::function<bool()>& pressCtrlC);
#endif

}  // namespace vxo::testing
